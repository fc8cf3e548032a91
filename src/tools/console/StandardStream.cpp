#include "StandardStream.h"

namespace velmora {

StandardStream::StandardStream(DWORD which)
    : handle(GetStdHandle(which)), console(false) {
  DWORD mode = 0;
  console = GetConsoleMode(handle, &mode) != 0;
}

void StandardStream::Write(std::string_view utf8) const {
  std::string text;
  for (const char unit : utf8) {
    if (unit == '\n') {
      text.push_back('\r');
    }
    text.push_back(unit);
  }
  DWORD written = 0;
  if (!console) {
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
    return;
  }
  const std::wstring wide = Utf16(text);
  WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                nullptr);
}

void StandardStream::WriteLine(std::string_view utf8) const {
  Write(std::string(utf8) + "\n");
}

std::string Utf8(std::wstring_view text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                         static_cast<int>(text.size()), nullptr,
                                         0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring Utf16(std::string_view utf8) {
  const int length = MultiByteToWideChar(
      CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      text.data(), length);
  return text;
}

}  // namespace velmora
