// The reference host's table over the real registry. Each entry calls the
// registry function whose parameters it takes, passing the library's arguments
// through unchanged except that create and open add the chosen registry view
// to the access they ask for. The fifth and sixth entries are null.
#pragma once

#include <velmora.h>

namespace velmora {

// view: KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0. With trace, every entry writes
// one line to standard output after its call, as HostCallText.h describes it:
// the arguments as the library passed them (without the view) and the result.
// The settings hold for every table this returns, until the next call.
HostRegistryTable RealRegistryTable(REGSAM view, bool trace);

}  // namespace velmora
