// One of this process's standard streams, written as UTF-8 text. A console
// gets the text through the wide console API, so that it shows every
// character whatever the console's code page; a pipe or a file gets the UTF-8
// bytes. Each line ends in CR LF, as Windows text does.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace velmora {

class StandardStream {
 public:
  // which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
  explicit StandardStream(DWORD which);

  // Writes utf8, every "\n" in it as CR LF.
  void Write(std::string_view utf8) const;
  void WriteLine(std::string_view utf8) const;

 private:
  HANDLE handle;
  bool console;
};

// UTF-8 for UTF-16 text, each surrogate pair as one character; a surrogate
// without its partner becomes U+FFFD, since UTF-8 cannot hold it.
std::string Utf8(std::wstring_view text);

// UTF-16 for UTF-8 text; a byte that is no part of a character becomes
// U+FFFD.
std::wstring Utf16(std::string_view utf8);

}  // namespace velmora
