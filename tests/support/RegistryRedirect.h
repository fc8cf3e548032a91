// A loaded DLL's registry calls sent to the recording host: its writes and
// reads go to the calling thread's active RecordingHost, as velmora.dll's
// table calls do; and a DLL loaded with all that a test redirects.
#pragma once

#include <windows.h>

#include <string>

// Points module's imports of RegCreateKeyExW, RegOpenKeyExW, RegSetValueExW,
// RegQueryValueExW and RegCloseKey at the recording host's table entries, as
// velmora.dll's table reaches the recording host. Empty when done, else the
// function that module does not import.
std::string RedirectRegistryToRecordingHost(HMODULE module);

// Loads the DLL at path with its registry calls sent to the recording host,
// its SHChangeNotify into the host's log (RecordShellNotificationsOf) and its
// malloc through FailingMalloc (MallocFailure.h); module is null and problem
// says why when that fails.
struct RedirectedDll {
  HMODULE module = nullptr;
  std::string problem;
};
RedirectedDll LoadRedirected(const std::wstring& path);
