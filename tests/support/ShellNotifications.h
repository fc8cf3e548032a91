// Sends the library's SHChangeNotify calls into the active RecordingHost's log,
// in order with the table calls, instead of to the shell.
#pragma once

#if defined(_WIN32)
#include <windows.h>

// Redirects module's import of shell32's SHChangeNotify; false when module
// does not import it.
bool RecordShellNotificationsOf(HMODULE module);
#endif

// For the library linked into this test program: natively through the
// stand-in's observer, on Windows by redirecting this program's import.
bool RecordShellNotifications();
