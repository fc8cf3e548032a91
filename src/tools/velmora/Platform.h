// The two operating-system services the library uses, with the signatures and
// calling convention that 32-bit Windows gives them. On Windows they are the
// real kernel32 and shell32 functions; in the native build Platform.cpp stands
// in for them.
#pragma once

#include <velmora.h>

#if defined(_WIN32)
#include <shlobj.h>
#else
extern "C" {

// Copies source to destination (size code units of room) with every %NAME%
// replaced by the environment variable NAME; a reference to an undefined
// variable stays as it is. Returns the length of the expansion in code units
// with its NUL; when that exceeds size, nothing is written and the room needed
// is returned.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination,
                                       DWORD size);

// Records the notification for the observer that the running thread set, if
// any; the stand-in has no shell to tell.
void WINAPI SHChangeNotify(LONG eventId, UINT flags, LPCVOID item1,
                           LPCVOID item2);
}

constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
constexpr UINT SHCNF_IDLIST = 0;

namespace velmora {

// Receives the stand-in SHChangeNotify's arguments on the thread that set it;
// null stops the observation.
using ShellNotifyObserver = void (*)(LONG eventId, UINT flags, LPCVOID item1,
                                     LPCVOID item2);
void SetShellNotifyObserver(ShellNotifyObserver observer);

}  // namespace velmora
#endif
