// A host whose registry entries answer at once and keep nothing: every key
// opens, every write succeeds, and each value is missing or present as chosen.
// Measured through it, ExtSet's time is the library's own.
#pragma once

#include <velmora.h>

namespace velmora {

// The table of an instant host. With valuesPresent, the existence test of
// every value succeeds and a read yields a short REG_SZ text; without it, the
// test answers ERROR_FILE_NOT_FOUND.
HostRegistryTable InstantHostTable(bool valuesPresent);

}  // namespace velmora
