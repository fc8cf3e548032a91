// The system's own words for a Windows error code, for messages that a person
// acts on.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace velmora {

// The system's text for code (FormatMessageW, in the user's language) with the
// number after it, as UTF-8 on one line: "Access denied. (5)". Where the system
// has no text for code: "unknown error (code)". The text's inserts (%1, ...)
// stay as the system wrote them.
std::string SystemMessage(DWORD code);

// The same, with the text's first insert (%1, with its !format! if it has one)
// put in as fileName, the file that the error is about, as the system's
// messages for files expect: "Bad EXE format for C:\x.dll. (193)". The insert
// is put in here, as text, never by FormatMessageW, which would read every
// insert the text holds from arguments it has not been given; any other
// insert stays as written.
std::string SystemMessage(DWORD code, std::wstring_view fileName);

}  // namespace velmora
