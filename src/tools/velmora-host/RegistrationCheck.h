// velmora-host --check: whether the App Paths keys that velmora registers are
// sound, that is, whether the shell can start from each what its default
// value names, as velmora registers it. The keys are read, never written.
//
// Each key is looked at under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, the
// order in which the shell of Windows 7 and later reads them, in this
// program's own registry view, or in both views where they are different
// keys (RegistryViews.h). A key is sound when its default value is a string
// (REG_SZ, or REG_EXPAND_SZ, which the shell expands) that names a file at a
// full Windows path, its "Path" is that file's folder (the text before its
// last backslash, as velmora writes it; a file with no backslash has none to
// check), and, under HKEY_CURRENT_USER, it hides no machine-wide key of the
// same view that names another file. File names are compared as Windows
// compares them (CompareStringOrdinal, ignoring case).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "HostOptions.h"

namespace velmora {

struct CheckSettings {
  bool perUser = false;  // HKEY_CURRENT_USER only
  // KEY_WOW64_32KEY or KEY_WOW64_64KEY: that view only; 0: as above.
  REGSAM view = 0;
  // Every registry call written to standard output (TracedRegistry.h).
  bool trace = false;
};

struct RegistrationCheck {
  // For a person, in UTF-8, one for each key in each root and view looked
  // at: "not registered: KEY", "sound: KEY names 'FILE'", "unsound: KEY names
  // 'FILE': WRONG; WRONG", "unsound: KEY: WRONG" (its default value names no
  // file), "not read: KEY: CALL failed: MESSAGE (CODE)". KEY carries
  // " (32-bit view)" or " (64-bit view)" where both views are looked at, and
  // a REG_EXPAND_SZ value's FILE is followed by " (REG_EXPAND_SZ 'TEXT')".
  std::vector<std::string> lines;
  // kAllRegistered, kNotSound when a key is unsound (or a path unregistered),
  // kNotWritten when the registry refused a read: the highest that applies.
  ExitCode code = kAllRegistered;
};

// The check of keys (relative to HKEY_LOCAL_MACHINE, as the library's plan
// names them), in order.
RegistrationCheck CheckKeys(const CheckSettings& settings,
                            const std::vector<std::wstring>& keys);

// CheckKeys of path's keys, then whether one of them names path: the line
// "registered: PATH", or "not registered: PATH: none of its keys names it"
// (kNotSound), which is left out when a key could not be read.
RegistrationCheck CheckPath(const CheckSettings& settings,
                            const std::wstring& path,
                            const std::vector<std::wstring>& keys);

}  // namespace velmora
