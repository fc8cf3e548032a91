#include "RefusalReason.h"

#include "StandardStream.h"

namespace velmora {
namespace {

constexpr std::wstring_view kNames[] = {L"kestrelix.exe", L"pavex.exe"};

std::string Quoted(std::wstring_view text) { return "\"" + Utf8(text) + "\""; }

}  // namespace

std::span<const std::wstring_view> AcceptedNames() { return kNames; }

bool HoldsAName(std::wstring_view path) {
  for (const std::wstring_view name : kNames) {
    if (path.find(name) != std::wstring_view::npos) {
      return true;
    }
  }
  return false;
}

std::string RefusalReason(std::wstring_view path) {
  if (HoldsAName(path)) {
    // The library answers 0 for a path that holds a name and fits only when
    // memory ran out on its way.
    return "memory ran out in velmora.dll (ExtSet returned 0 for a path that "
           "it takes)";
  }
  std::wstring folded(path);
  for (wchar_t& unit : folded) {
    if (unit >= L'A' && unit <= L'Z') {
      unit = static_cast<wchar_t>(unit - L'A' + L'a');
    }
  }
  std::string otherCase;
  for (const std::wstring_view name : kNames) {
    const std::size_t at = folded.find(name);
    if (at != std::wstring::npos) {
      otherCase += otherCase.empty() ? "it holds " : " and ";
      otherCase +=
          Quoted(path.substr(at, name.size())) + ", not " + Quoted(name);
    }
  }
  if (otherCase.empty()) {
    return "it holds neither \"kestrelix.exe\" nor \"pavex.exe\"";
  }
  return otherCase + " (the names are matched with their letter case)";
}

std::string RefusedLine(std::wstring_view path) {
  return "refused: " +
         (path.empty() ? std::string("an empty path") : Utf8(path)) + ": " +
         RefusalReason(path);
}

}  // namespace velmora
