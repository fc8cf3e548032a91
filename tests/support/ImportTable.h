// Redirects one function that a loaded module imports by name: the module's
// calls of it go to a replacement instead, as if the DLL had exported that.
#pragma once

#include <windows.h>

// Points module's import of function from dll (compared without regard to
// case) at replacement; false when module does not import it by name.
bool ReplaceImport(HMODULE module, const char* dll, const char* function,
                   const void* replacement);
