// call-recorder.dll: what the modules of a process hand to the registry's key
// functions and to the shell, seen at the process's own calls. Once
// RecordCalls has run, each call that a module of the process (other than the
// system's own, which live under the Windows folder) makes to advapi32's
// RegCreateKeyExW, RegOpenKeyExW, RegDeleteKeyW or RegDeleteKeyExW, or to
// shell32's SHChangeNotify, is made as asked and then written as one line to
// the file that the environment variable VELMORA_CALL_LOG names:
//
//   velmora-host.exe RegCreateKeyExW(HKLM, 'SOFTWARE\...', 0x20119) -> 0
//   velmora-host.exe RegOpenKeyExW(HKCU, 'SOFTWARE\...', 0x1) -> 2
//   System.dll RegDeleteKeyW(HKLM, 'SOFTWARE\...') -> 0
//   velmora-host.exe RegDeleteKeyExW(HKLM, 'SOFTWARE\...', 0x100) -> 0
//   velmora.dll SHChangeNotify(0x8000000, 0, null, null)
//
// first the file name of the module that made the call (found from its return
// address), then the root (HKLM, HKCU, else the handle in hex), the subkey
// (quoted as the library's trace quotes text), the access mask or view, and
// the registry's result. The line is UTF-8, ended by LF, appended whole, so
// that several processes may share one file. Calls are seen both through a
// module's imports and through the addresses that it looks up with
// GetProcAddress (as NSIS's System plug-in does).
#pragma once

#include <windows.h>

// Points the imports of every module loaded now (other than the system's and
// this one) at the recorders, and keeps this DLL loaded for the rest of the
// process. Running it again covers modules loaded since. TRUE when
// VELMORA_CALL_LOG names a log; FALSE, and nothing changed, when it is unset.
extern "C" BOOL WINAPI RecordCalls();
