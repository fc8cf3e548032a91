// Removal of one App Paths key that registering a path made. The key goes
// only while it is still that registration, so that a registration that
// another product has made since is left alone: while its default value is
// the path (in any letter case, as Windows compares file names), or while it
// holds what a registration that was cut short leaves of it (no default
// value, the path's folder as Path, and nothing else). The key is judged and
// removed as itself, through handles opened with REG_OPTION_OPEN_LINK, so
// that a removal never reaches outside it: a registry link is judged by what
// the shell reads through it, and removed, when that is the registration, as
// the link alone; a subkey that is a link goes as the link too.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Whether a registered path names the file that path does, compared as
// Windows compares file names: code unit by code unit, ignoring case
// (CompareStringOrdinal with bIgnoreCase TRUE). Both lengths are given, so
// that a value with more after a NUL in it is never taken for the path.
bool SamePath(std::wstring_view registered, std::wstring_view path);

// The text before the last backslash of path, which the library writes as
// Path; nullopt when path holds no backslash (it then writes no Path).
std::optional<std::wstring> FolderOf(std::wstring_view path);

struct KeyRemoval {
  enum class Outcome { Removed, NoKey, LeftAlone, Failed };
  Outcome outcome;
  // Removed: "" for the key, or what was removed instead, for a registry link
  // ("is a registry link to 'TARGET'; the link is removed, and what it leads
  // to is left as it was"); LeftAlone: what the key is or holds instead
  // ("registers 'C:\...' instead", "is a registry link to 'TARGET', which
  // ..."); Failed: the call that failed and the system's message. Each
  // follows the key's name.
  std::string detail;
  LSTATUS error = ERROR_SUCCESS;  // Failed: the call's result
};

// Removes root\keyPath in view (KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0) when it
// is the registration of path (above), with everything the key holds, its
// subkeys included, and then tells the shell that file associations changed,
// as the library does after writing. With trace, each call it makes is
// written to standard output after it returns, in the form of HostCallText.h.
KeyRemoval RemoveKeyOf(HKEY root, REGSAM view, const std::wstring& keyPath,
                       const std::wstring& path, bool trace);

// The target of the open key when it is a registry link (opened with
// REG_OPTION_OPEN_LINK): its REG_LINK value SymbolicLinkValue, the full
// registry name of the key it leads to (\REGISTRY\MACHINE\...); "" when the
// key is no link, or the value cannot be read. Each call is traced as above.
std::wstring LinkTarget(HKEY key, bool trace);

}  // namespace velmora
