// The path of this process's own program file, which velmora-host loads
// velmora.dll beside and sample-program reports.
#pragma once

#include <string>

namespace velmora {

// The full path, however long: the buffer grows until the path fits whole,
// so a path of MAX_PATH or more units is never cut short.
std::wstring ThisProgram();

}  // namespace velmora
