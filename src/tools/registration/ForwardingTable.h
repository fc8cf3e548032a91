// velmora-host's host table. Each entry passes the library's call on to a
// registry, the real one or the dry run's in-memory one, with the library's
// arguments unchanged except for two of the host's own choices: create and
// open ask for the chosen registry view as well, and with per-user they take
// the library's HKEY_LOCAL_MACHINE as HKEY_CURRENT_USER, so that the same
// values land under App Paths below HKEY_CURRENT_USER, which Windows reads for
// the current user and which needs no elevation. Every call's result is noted
// in the host's CallFailures. No entry throws: when memory runs out in the
// in-memory registry, the call answers ERROR_NOT_ENOUGH_MEMORY (and is noted
// as failed), and when it runs out for the trace or the note, the failures are
// marked incomplete instead. The fifth and sixth entries are null.
#pragma once

#include <velmora.h>

#include "CallFailures.h"

namespace velmora {

struct Forwarding {
  // Where each call goes: RealRegistry(), or RecordingHost::Table() for the
  // in-memory registry (which knows HKEY_LOCAL_MACHINE only, and no views).
  HostRegistryTable registry;
  REGSAM view = 0;  // KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0
  bool perUser = false;
  // Every entry writes one line to standard output after its call, as
  // HostCallText.h describes it: the arguments as the library passed them and
  // the result, then, for a root taken as another, " (HKLM taken as HKCU)".
  bool trace = false;
  CallFailures* failures = nullptr;  // never null
  // The calls are --unregister's probe of which keys registering a path
  // writes: each trace line begins with "probe: ", so that none reads as a
  // registration.
  bool probe = false;
};

// A table over settings, which hold for every table this returns until the
// next call: the entries are plain functions, with no context of their own.
HostRegistryTable ForwardingTable(const Forwarding& settings);

// The Windows registry functions themselves, which fit the table's entries.
HostRegistryTable RealRegistry();

}  // namespace velmora
