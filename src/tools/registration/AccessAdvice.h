// What a registering program (velmora-host, an installer) tells a person after
// the registry refused a call with ERROR_ACCESS_DENIED. Elevation helps only a
// process that writes under HKEY_LOCAL_MACHINE and is not elevated; otherwise
// the permissions of the key itself refused the call, and only they can change.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// How the advice names the program and its per-user form.
struct AdviceWords {
  std::string program = "velmora-host";
  // What follows "run PROGRAM as administrator" when registering, and when
  // removing: the per-user form, or nothing where there is none.
  std::string perUserRegister =
      ", or pass --per-user to register for the current user only";
  std::string perUserRemove =
      " (a registration made with --per-user is removed with --unregister "
      "--per-user)";
};

struct AccessRefusal {
  bool unregister = false;
  // Reading was refused (velmora-host --check), not writing or removing.
  bool read = false;
  bool perUser = false;
  bool elevated = false;          // ProcessIsElevated()
  std::vector<std::string> keys;  // the refused keys known by name, UTF-8
  AdviceWords words;
};

// The advice, without the program's prefix: to run elevated or register per
// user (or, removing, to run elevated), or that the permissions of the keys
// named (or of "a key" when none is named) refused access, and to give this
// user full control of them; for a refused read, that the keys' permissions
// refused it, and to run elevated (where the program is not) or to give this
// user read access to them.
std::string AccessAdvice(const AccessRefusal& refusal);

// Adds key to keys, the refused keys of a run, unless they hold it already:
// the advice names each key once, however many of its calls were refused.
void NoteRefusedKey(std::vector<std::string>& keys, const std::string& key);

// Whether this process runs elevated, as its token's TokenElevation says;
// false when the token cannot be read.
bool ProcessIsElevated();

}  // namespace velmora
