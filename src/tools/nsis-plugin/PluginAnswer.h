// What VelmoraNsis.dll answers an NSIS installer for the outcome of one call
// of the registration core: the result it pushes, whether it sets the error
// flag, and the lines for the installer's details (the core's lines, then
// "advice: ..." when the registry refused access).
#pragma once

#include <string>
#include <vector>

#include "Registration.h"

namespace velmora {

struct PluginAnswer {
  bool result = false;
  bool error = false;
  std::vector<std::string> lines;
};

// Register's outcome: result 1 when the library accepted the path
// (registered, or accepted but not written); the error flag when it was not
// written, and when the library refused the host table.
PluginAnswer RegisterAnswer(const Outcome& outcome,
                            const RegistrationSettings& settings);

// Unregister's outcome: result 1 when the key was removed; the error flag when
// the registry refused the removal.
PluginAnswer UnregisterAnswer(const Outcome& outcome,
                              const RegistrationSettings& settings);

}  // namespace velmora
