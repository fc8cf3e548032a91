#include "ShellNotifications.h"

#include "AllocationFailure.h"
#include "Platform.h"
#include "RecordingHost.h"

#if defined(_WIN32)
#include "ImportTable.h"
#endif

namespace {

// The host's log grows here, not the library: an allocation failure that a
// test arranged for the library must not strike it.
void WINAPI Record(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2) {
  AllocationPause pause;
  if (velmora::RecordingHost* host = velmora::RecordingHost::Active()) {
    host->RecordShellNotify(eventId, flags, item1, item2);
  }
}

}  // namespace

#if defined(_WIN32)

bool RecordShellNotificationsOf(HMODULE module) {
  return ReplaceImport(module, "shell32.dll", "SHChangeNotify",
                       reinterpret_cast<const void*>(&Record));
}

bool RecordShellNotifications() {
  return RecordShellNotificationsOf(GetModuleHandleW(nullptr));
}

#else

bool RecordShellNotifications() {
  velmora::SetShellNotifyObserver(Record);
  return true;
}

#endif
