// The least a DLL can be, built with velmora.dll's compiler and link options:
// an entry function that returns TRUE, and nothing else. LoadBench loads it
// beside velmora.dll, so that the difference between the two is velmora.dll's
// own.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
