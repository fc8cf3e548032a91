// Redirects a function that a loaded module imports: the module's calls of it
// go to a replacement instead, as if the DLL had exported that.
#pragma once

#include <windows.h>

// Points module's import of function from dll (compared without regard to
// case) at replacement; false when module does not import it by name.
bool ReplaceImport(HMODULE module, const char* dll, const char* function,
                   const void* replacement);

// Points every import slot of module that holds original (the address its
// import was bound to) at replacement, however the import was named (by name,
// by ordinal, through a forwarder, or with no names kept at all, as some
// linkers leave them); the number of slots changed.
int ReplaceImportedAddress(HMODULE module, const void* original,
                           const void* replacement);
