#include "SystemMessage.h"

#include "StandardStream.h"

namespace velmora {

std::string SystemMessage(DWORD code) {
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
  if (text.empty()) {
    text = L"unknown error";
  }
  return Utf8(text) + " (" + std::to_string(code) + ")";
}

}  // namespace velmora
