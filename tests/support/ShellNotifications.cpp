#include "ShellNotifications.h"

#include "AllocationFailure.h"
#include "Platform.h"
#include "RecordingHost.h"

#if defined(_WIN32)
#include <cstring>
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
  const auto base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
           base + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name),
                 "shell32.dll") != 0) {
      continue;
    }
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + descriptor->OriginalFirstThunk);
    auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(
        const_cast<BYTE*>(base) + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        continue;
      }
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
          base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name),
                      "SHChangeNotify") != 0) {
        continue;
      }
      DWORD protection = 0;
      VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function,
                     PAGE_READWRITE, &protection);
      addresses->u1.Function = reinterpret_cast<ULONG_PTR>(&Record);
      VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function,
                     protection, &protection);
      return true;
    }
  }
  return false;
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
