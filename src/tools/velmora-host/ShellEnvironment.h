// The environment variables with which the shell of a registry view expands
// a REG_EXPAND_SZ value, on the Windows this program runs on, whichever
// architecture this program is. On 64-bit Windows, WOW64 gives a 32-bit
// process other values than a 64-bit one for ProgramFiles,
// CommonProgramFiles and PROCESSOR_ARCHITECTURE, and PROCESSOR_ARCHITEW6432
// (Microsoft's "WOW64 Implementation Details"); every process also has the
// values of the other architecture (ProgramW6432 and CommonProgramW6432, the
// 64-bit ones; ProgramFiles(x86) and CommonProgramFiles(x86), the 32-bit
// ones), from which the other's are made here. So the 32-bit and the 64-bit
// velmora-host expand a value alike.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class ShellEnvironment {
 public:
  // KEY_WOW64_32KEY: the 32-bit shell's variables; KEY_WOW64_64KEY or 0: those
  // of the shell of Windows itself, the 64-bit one on 64-bit Windows. On
  // 32-bit Windows there is one shell, and one set, this process's.
  explicit ShellEnvironment(REGSAM view);

  // text with each %NAME% that names a variable (ignoring case) replaced by
  // its value, as ExpandEnvironmentStringsW replaces it: a %NAME% of no
  // variable, and a % with no other after it, stay as they stand. Without the
  // 32 K limit of ExpandEnvironmentStringsW's buffers.
  std::wstring Expand(std::wstring_view text) const;

 private:
  // Names and values, without the hidden variables whose names begin with =.
  std::vector<std::pair<std::wstring, std::wstring>> variables;

  std::optional<std::wstring> Get(std::wstring_view name) const;
  // Sets the variable to value, or removes it for nullopt.
  void Set(std::wstring_view name, const std::optional<std::wstring>& value);
};

// Whether this program runs on 64-bit Windows: it is 64-bit, or a 32-bit
// process under WOW64 (IsWow64Process).
bool OnWindows64();

}  // namespace velmora
