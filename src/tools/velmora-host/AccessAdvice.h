// What velmora-host tells a person after the registry refused a call with
// ERROR_ACCESS_DENIED, at the end of the run. Elevation helps only a process
// that writes under HKEY_LOCAL_MACHINE and is not elevated; otherwise the
// permissions of the key itself refused the call, and only they can change.
#pragma once

#include <string>
#include <vector>

namespace velmora {

struct AccessRefusal {
  bool unregister = false;
  bool perUser = false;
  bool elevated = false;          // ProcessIsElevated()
  std::vector<std::string> keys;  // the refused keys known by name, UTF-8
};

// The advice, without velmora-host's prefix: to run elevated or pass
// --per-user (or, removing, to run elevated), or that the permissions of the
// keys named (or of "a key" when none is named) refused access, and to give
// this user full control of them.
std::string AccessAdvice(const AccessRefusal& refusal);

// Whether this process runs elevated, as its token's TokenElevation says;
// false when the token cannot be read.
bool ProcessIsElevated();

}  // namespace velmora
