// What one App Paths key holds for the shell: its default value, the file
// the shell starts, and "Path", the folder put on that program's PATH. Read
// from the registry with KEY_QUERY_VALUE only; nothing is written.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "ShellEnvironment.h"

namespace velmora {

// One value as the registry holds it.
struct StoredText {
  DWORD type;
  // REG_SZ and REG_EXPAND_SZ: the text up to its first NUL, which is what a
  // reader of the string sees; other types: their data, of no use as text.
  std::wstring text;

  bool IsString() const { return type == REG_SZ || type == REG_EXPAND_SZ; }
  // The text as the shell reads it: REG_EXPAND_SZ with the shell's
  // environment variables expanded, REG_SZ as it is.
  std::wstring Expanded(const ShellEnvironment& shell) const;
};

struct KeyContents {
  enum class State {
    NoKey,   // there is no such key
    Read,    // its values, read
    Failed,  // the registry refused a call
  };
  State state = State::NoKey;
  // The key's full registry name where it is a registry link (which the
  // reads below follow, as the shell does), or "".
  std::wstring linkTarget;
  std::optional<StoredText> defaultValue;  // none: it holds none
  std::optional<StoredText> path;          // the value "Path"
  // How many values and subkeys the key (or what its link leads to) holds.
  DWORD values = 0;
  DWORD subKeys = 0;
  // Failed: the call and the system's message ("OpenKey 'KEY' failed: ..."),
  // and the call's result.
  std::string failure;
  LSTATUS error = ERROR_SUCCESS;
};

// root\keyPath in view (KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0): first the key
// itself (REG_OPTION_OPEN_LINK), whether it is a registry link, then the key
// as the shell reads it; each call traced as TracedRegistry.h says.
KeyContents ReadKeyContents(HKEY root, REGSAM view, const std::wstring& keyPath,
                            bool trace);

// The name of a value type: "REG_DWORD", or "type 42" for one that Windows
// does not name.
std::string TypeName(DWORD type);

}  // namespace velmora
