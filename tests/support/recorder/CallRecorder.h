// call-recorder.dll: what the modules of a process hand to the registry's key
// functions and to the shell, seen at the functions themselves. Once
// RecordCalls has run, each call of advapi32's RegCreateKeyExW, RegOpenKeyExW,
// RegDeleteKeyW or RegDeleteKeyExW, or of shell32's SHChangeNotify, from a
// module of the process other than the system's own (those in the system
// folder), is made as asked and then, while the environment variable
// VELMORA_CALL_LOG names a file, written to it as one line:
//
//   velmora-host.exe RegCreateKeyExW(HKLM, 'SOFTWARE\...', 0x20119) -> 0
//   velmora-host.exe RegOpenKeyExW(HKCU, 'SOFTWARE\...', 0x1) -> 2
//   velmora-host.exe RegOpenKeyExW(HKLM, 'SOFTWARE\...', 0x1,
//       REG_OPTION_OPEN_LINK) -> 0
//   System.dll RegDeleteKeyW(HKLM, 'SOFTWARE\...') -> 0
//   velmora-host.exe RegDeleteKeyExW(HKLM, 'SOFTWARE\...', 0x100) -> 0
//   velmora.dll SHChangeNotify(0x8000000, 0, null, null)
//
// first the file name of the module that made the call (found from its return
// address), then the root (HKLM, HKCU, else the handle in hex), the subkey
// (quoted as the library's trace quotes text), the access mask or view, the
// options of RegOpenKeyExW where there are any, and the registry's result. The
// line is UTF-8, ended by LF, appended whole, so that several processes may
// share one file. The functions are redirected at their entries
// (FunctionEntry.h), so a call is seen however its module found the function
// (its imports, GetProcAddress, an address kept from before).
#pragma once

#include <windows.h>

// Redirects the functions to the recorders, once, and keeps this DLL loaded for
// the rest of the process. TRUE when VELMORA_CALL_LOG names a log and every
// function is redirected; FALSE, and nothing changed, when it is unset; FALSE
// also when a function's entry cannot be redirected.
extern "C" BOOL WINAPI RecordCalls();
