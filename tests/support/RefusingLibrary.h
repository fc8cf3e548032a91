// Stand-in exports of the library for the registration core's settings: an
// ExtInit that refuses every host table (answers 0), as velmora.dll never
// does, and an ExtSet that counts its calls and refuses every path; and
// settings that register through them.
#pragma once

#include <cstddef>

#include "RecordingHost.h"
#include "Registration.h"

namespace velmora {

inline std::size_t refusingLibrarySets = 0;

inline BOOL WINAPI RefusingInit(const HostRegistryTable*) { return 0; }
inline BOOL WINAPI CountedSet(LPCWSTR) {
  ++refusingLibrarySets;
  return 0;
}
inline BOOL WINAPI PlainShut() { return 1; }

// Settings with those exports, and the recording host's registry (the host
// active on the calling thread); the count of ExtSet calls starts from 0.
inline RegistrationSettings RefusingLibrarySettings() {
  refusingLibrarySets = 0;
  RegistrationSettings settings;
  settings.library = {RefusingInit, CountedSet, PlainShut};
  settings.registry = RecordingHost::Table();
  return settings;
}

}  // namespace velmora
