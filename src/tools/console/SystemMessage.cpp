#include "SystemMessage.h"

#include "StandardStream.h"

namespace velmora {
namespace {

// The system's text for code on one line, its inserts as written; empty
// where the system has none.
std::wstring SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (buffer != nullptr) {
    text.assign(buffer, length);
    LocalFree(buffer);
  }
  // The system's texts end in a line break, and some hold one inside.
  for (wchar_t& unit : text) {
    if (unit == L'\r' || unit == L'\n') {
      unit = L' ';
    }
  }
  text.erase(text.find_last_not_of(L' ') + 1);
  return text;
}

std::string WithCode(std::wstring text, DWORD code) {
  if (text.empty()) {
    text = L"unknown error";
  }
  return Utf8(text) + " (" + std::to_string(code) + ")";
}

bool IsDigit(wchar_t unit) { return unit >= L'0' && unit <= L'9'; }

// text with each %1 insert (not %10 and on) replaced by insert; a %% escape
// is copied as it stands, so that the % it stands for never begins an insert.
std::wstring WithFirstInsert(const std::wstring& text,
                             std::wstring_view insert) {
  std::wstring result;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != L'%' || at + 1 == text.size()) {
      result.push_back(text[at]);
      continue;
    }
    const bool first = text[at + 1] == L'1' &&
                       (at + 2 == text.size() || !IsDigit(text[at + 2]));
    if (!first) {
      result.append(text, at, 2);
      ++at;
      continue;
    }
    result.append(insert);
    at += 1;
    // An insert's format follows it between exclamation marks: %1!s!.
    if (at + 1 < text.size() && text[at + 1] == L'!') {
      const std::size_t end = text.find(L'!', at + 2);
      if (end != std::wstring::npos) {
        at = end;
      }
    }
  }
  return result;
}

}  // namespace

std::string SystemMessage(DWORD code) {
  return WithCode(SystemText(code), code);
}

std::string SystemMessage(DWORD code, std::wstring_view fileName) {
  return WithCode(WithFirstInsert(SystemText(code), fileName), code);
}

}  // namespace velmora
