// velmora-host --check: whether the App Paths keys that velmora registers are
// sound, that is, whether the shell can start from each what its default
// value names, as velmora registers it, and what mends each that is not. The
// keys are read, never written.
//
// Each key is looked at under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, the
// order in which the shell of Windows 7 and later reads them, in this
// program's own registry view, or in both views where they are different
// keys (RegistryViews.h). A key is sound when its default value is a string
// (REG_SZ, or REG_EXPAND_SZ, which the shell expands, as the shell of the view
// expands it: ShellEnvironment.h) that names a file at a full Windows path,
// its "Path" is that file's folder (the text before its last backslash, as
// velmora writes it; a file with no backslash has none to check), under
// HKEY_CURRENT_USER it hides no machine-wide key of the same view that names
// another file, and where the views are different keys, the other view's
// shell sees it too. A key that is a registry link is read as the shell reads
// it, through the link, and named as a link. File names are compared as
// Windows compares them (CompareStringOrdinal, ignoring case).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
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

// A key to check (relative to HKEY_LOCAL_MACHINE, as the library's plan names
// it), and the path whose probe named it: a PATH given to --check, or, when
// every name is checked, the name itself ("pavex.exe").
struct ProbedKey {
  std::wstring keyPath;
  std::wstring probe;
};

struct RegistrationCheck {
  // For a person, in UTF-8, one for each key in each root and view looked
  // at: "not registered: KEY", "sound: KEY names 'FILE'", "unsound: KEY names
  // 'FILE': WRONG; WRONG; mend: COMMAND", "unsound: KEY: WRONG; mend:
  // COMMAND" (its default value names no file), "not read: KEY: CALL failed:
  // MESSAGE (CODE)". KEY carries " (32-bit view)" or " (64-bit view)" where
  // both views are looked at, and " (a registry link to 'TARGET')" where it
  // is one; a REG_EXPAND_SZ value's FILE is followed by " (REG_EXPAND_SZ
  // 'TEXT')"; what is no fault but differs from what velmora writes follows
  // as "; note: ...". COMMAND is the velmora-host command line that mends the
  // key. A control character of a text shows as \x{hex} (and a backslash
  // followed by x{ as \x{5c}), as in the trace.
  std::vector<std::string> lines;
  // kAllRegistered, kNotSound when a key is unsound (or a path unregistered),
  // kNotWritten when the registry refused a read: the highest that applies.
  ExitCode code = kAllRegistered;
  // The keys whose reads the registry refused with ERROR_ACCESS_DENIED, by
  // name, each once.
  std::vector<std::string> deniedKeys;
};

// Text as --check shows it, as UTF-8: a control character as \x{hex}, and a
// backslash followed by "x{" as \x{5c}, so that no control character reaches
// the output raw and each text reads back exactly.
std::string Shown(std::wstring_view text);

// The check of keys, in order.
RegistrationCheck CheckKeys(const CheckSettings& settings,
                            const std::vector<ProbedKey>& keys);

// CheckKeys of path's keys, then one line for path: "registered: PATH" when
// one of them names path and every key looked at is sound or not there;
// "not soundly registered: PATH: ..." (kNotSound) when one names it but a key
// is unsound; "not registered: PATH: none of its keys names it; mend:
// COMMAND" (kNotSound) when none does. No line when a key could not be read.
RegistrationCheck CheckPath(const CheckSettings& settings,
                            const std::wstring& path,
                            const std::vector<std::wstring>& keys);

}  // namespace velmora
