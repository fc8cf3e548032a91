// How a path that velmora registers reads to Windows. The shell starts a
// registered program from the path as it stands, with no current folder to
// resolve it against, so only a full path names a program it can start; the
// library registers any path it accepts, and the reference host warns about
// the others.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

struct PathForm {
  enum class Kind {
    // Drive-absolute (C:\...) or UNC (\\server\share\...), with \ or / as
    // separators, or in Win32's file or device namespace (\\?\..., \\.\...).
    Full,
    // Any other Windows path: pavex.exe, .\sub\..\pavex.exe, C:pavex.exe (on
    // drive C:, from its current folder), \pavex.exe (on the current drive).
    Relative,
    // Not a Windows path at all: it holds a character that no Windows file
    // name holds (U+0001 to U+001F, < > " | ? *, or a colon other than the
    // drive's), or it begins with a single /, as a Unix path does.
    NotWindows,
  };
  Kind kind;
  // NotWindows: why, to follow "PATH is no Windows path: ": "it holds '<',
  // which no Windows file name can hold", "it begins with /, as a Unix path
  // does". Empty otherwise.
  std::string reason;
};

// The form of path; a namespace path (\\?\, \\.\) is taken as full, as given.
PathForm FormOf(std::wstring_view path);

}  // namespace velmora
