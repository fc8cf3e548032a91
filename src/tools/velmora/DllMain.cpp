#include <windows.h>

// The library builds nothing at load and releases nothing at unload: every
// reason code is answered with TRUE and nothing else.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
