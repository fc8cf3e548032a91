// The floor of ExtSet: the same host calls with the same arguments, made by
// straight-line code from stack buffers, with no allocation and no object
// between the caller's text and the host. It is measured beside the library,
// not part of it; StraightLineSet_test keeps its calls equal to ExtSet's.
#pragma once

#include <velmora.h>

namespace velmora {

// What ExtSet(path) does through table and the shell, for a path of at most
// 259 units: refuses (0) a path without "kestrelix.exe" or "pavex.exe";
// otherwise writes the default value and, for a path with a backslash, "Path",
// then notifies the shell and answers 1.
BOOL StraightLineSet(const HostRegistryTable& table, LPCWSTR path);

}  // namespace velmora
