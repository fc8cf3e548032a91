// What velmora-inno.dll's entries answer (InnoEntries.h) for the outcome of
// a call of the registration core.
#pragma once

#include "InnoEntries.h"
#include "Registration.h"

namespace velmora {

VelmoraInnoResult InnoResultOf(Outcome::Result result);

}  // namespace velmora
