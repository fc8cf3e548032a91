#include "PathForm.h"

namespace velmora {
namespace {

bool IsSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }

bool IsLetter(wchar_t unit) {
  return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z');
}

bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == L':';
}

// \\server\share\ and a name after it: two non-empty names, each ended by a
// separator, then more.
bool IsUnc(std::wstring_view path) {
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) {
    return false;
  }
  std::size_t at = 2;
  for (int names = 0; names < 2; ++names) {
    const std::size_t end = path.find_first_of(L"\\/", at);
    if (end == std::wstring_view::npos || end == at) {
      return false;
    }
    at = end + 1;
  }
  return at < path.size();
}

const std::string kNoFileName = ", which no Windows file name can hold";

// Why path holds what no Windows file name can, or "".
std::string InvalidCharacter(std::wstring_view path) {
  for (std::size_t at = 0; at < path.size(); ++at) {
    const wchar_t unit = path[at];
    if (unit < 0x20) {
      constexpr char kDigits[] = "0123456789ABCDEF";
      const std::string code =
          std::string("U+00") + kDigits[unit / 16] + kDigits[unit % 16];
      return "it holds the control character " + code + kNoFileName;
    }
    if (std::wstring_view(L"<>\"|?*").find(unit) != std::wstring_view::npos) {
      return "it holds '" + std::string(1, static_cast<char>(unit)) + "'" +
             kNoFileName;
    }
    if (unit == L':' && !(at == 1 && HasDrive(path))) {
      return "it holds ':' other than after a drive letter" + kNoFileName;
    }
  }
  return "";
}

}  // namespace

PathForm FormOf(std::wstring_view path) {
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    return {PathForm::Kind::Full, ""};
  }
  const std::string invalid = InvalidCharacter(path);
  if (!invalid.empty()) {
    return {PathForm::Kind::NotWindows, invalid};
  }
  if (path.starts_with(L"/") && !path.starts_with(L"//")) {
    return {PathForm::Kind::NotWindows,
            "it begins with /, as a Unix path does"};
  }
  if ((HasDrive(path) && path.size() > 2 && IsSeparator(path[2])) ||
      IsUnc(path)) {
    return {PathForm::Kind::Full, ""};
  }
  return {PathForm::Kind::Relative, ""};
}

}  // namespace velmora
