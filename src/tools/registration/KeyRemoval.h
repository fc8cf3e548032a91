// Removal of one App Paths key that registering a path made: the key goes only
// while its default value is still that path (in any letter case, as Windows
// compares file names), so that a registration that another product has made
// since is left alone.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace velmora {

// Whether a registered path names the file that path does, compared as
// Windows compares file names: code unit by code unit, ignoring case
// (CompareStringOrdinal with bIgnoreCase TRUE). Both lengths are given, so
// that a value with more after a NUL in it is never taken for the path.
bool SamePath(std::wstring_view registered, std::wstring_view path);

struct KeyRemoval {
  enum class Outcome { Removed, NoKey, LeftAlone, Failed };
  Outcome outcome;
  // LeftAlone: what the key holds instead ("registers 'C:\...' instead");
  // Failed: the call that failed and the system's message.
  std::string detail;
  LSTATUS error = ERROR_SUCCESS;  // Failed: the call's result
};

// Removes root\keyPath in view (KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0) when its
// default value is REG_SZ text that names path (SamePath), with everything the
// key holds, its subkeys included, and then tells the shell that file
// associations changed, as the library does after writing. With trace, each
// call it makes is written to standard output after it returns, in the form
// of HostCallText.h (DeleteTree for RegDeleteTreeW, DeleteKey for
// RegDeleteKeyExW).
KeyRemoval RemoveKeyOf(HKEY root, REGSAM view, const std::wstring& keyPath,
                       const std::wstring& path, bool trace);

}  // namespace velmora
