/*
 * Stand-ins for velmora.dll that answer as velmora.dll never does, for the
 * host's answers to them, built from this file as two DLLs:
 *
 * refusing-velmora.dll (VELMORA_STAND_IN_REFUSES_TABLE): ExtInit refuses
 * every host table (answers 0); ExtSet refuses every path.
 *
 * several-keys-velmora.dll: ExtSet writes the path it is given, through the
 * stored table, as the REG_SZ default value of three App Paths keys,
 * kestrelix.exe, pavex6.exe and velmora-stand-in.exe, in that order, and
 * answers 1 for every path that is not null.
 */
#include <velmora.h>
#include <wchar.h>

#if defined(VELMORA_STAND_IN_REFUSES_TABLE)

__declspec(dllexport) BOOL WINAPI ExtInit(const HostRegistryTable* table) {
  (void)table;
  return 0;
}

__declspec(dllexport) BOOL WINAPI ExtSet(LPCWSTR path) {
  (void)path;
  return 0;
}

#else

static HostRegistryTable stored;

__declspec(dllexport) BOOL WINAPI ExtInit(const HostRegistryTable* table) {
  if (table == NULL) {
    return 0;
  }
  stored = *table;
  return 1;
}

__declspec(dllexport) BOOL WINAPI ExtSet(LPCWSTR path) {
  static const wchar_t* const keys[] = {
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kestrelix.exe",
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe",
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      L"Paths\\velmora-stand-in.exe",
  };
  if (path == NULL) {
    return 0;
  }
  const DWORD size = (DWORD)((wcslen(path) + 1) * sizeof(wchar_t));
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
    HKEY key = NULL;
    if (stored.CreateKey(HKEY_LOCAL_MACHINE, keys[i], 0, NULL, 0, KEY_SET_VALUE,
                         NULL, &key, NULL) == ERROR_SUCCESS) {
      stored.SetValue(key, L"", 0, REG_SZ, (const BYTE*)path, size);
      stored.CloseKey(key);
    }
  }
  return 1;
}

#endif

__declspec(dllexport) BOOL WINAPI ExtShut(void) { return 1; }
