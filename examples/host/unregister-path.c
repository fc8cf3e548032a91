/* unregister-path: removes the App Paths key that registering one executable
 * through velmora.dll wrote, as an uninstaller does, or an updater that moves
 * the program before it registers the new path.
 *
 *   unregister-path PATH
 *
 * velmora.dll has no export for removal, and needs none: the key follows from
 * its rule. A path that holds "pavex.exe" is registered as pavex6.exe, any
 * other path it accepts (one that holds "kestrelix.exe") as kestrelix.exe,
 * under HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App
 * Paths, in this program's own registry view. The key goes, with everything
 * it holds, only while its default value is REG_SZ and names PATH as Windows
 * compares file names; a key that names another path is that path's
 * registration, made since, and is left alone, and so is a key that is a
 * registry link, which leads outside App Paths. After a removal the shell is
 * told once that associations changed.
 *
 * Exit code 0: the key was removed; 1: no single PATH was given, or velmora
 * registers no such path; 2: there was no key; 3: the key was left alone; 4:
 * the registry refused (removing a key under HKEY_LOCAL_MACHINE needs an
 * elevated process). Standard output says which, and why. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

/* After windows.h, which it needs. */
#include <shlobj.h>

#define APP_PATHS L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"

static int Unregister(const wchar_t* path) {
  /* The key that velmora.dll writes for path; none for a path it refuses:
   * one that holds neither name, or of 260 UTF-16 code units or more. */
  const size_t length = wcslen(path);
  const wchar_t* subkey = NULL;
  if (length < MAX_PATH && wcsstr(path, L"pavex.exe") != NULL) {
    subkey = APP_PATHS L"pavex6.exe";
  } else if (length < MAX_PATH && wcsstr(path, L"kestrelix.exe") != NULL) {
    subkey = APP_PATHS L"kestrelix.exe";
  } else {
    puts("refused: velmora.dll registers no such path, so there is no key");
    return 1;
  }

  /* The key as itself (REG_OPTION_OPEN_LINK): a key that is a registry link
   * holds the name of the key it leads to in its REG_LINK value
   * SymbolicLinkValue, and any other open, or a removal by the key's name,
   * would reach that key instead. */
  HKEY key = NULL;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey,
                                 REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &key);
  if (status == ERROR_FILE_NOT_FOUND) {
    printf("not registered: there is no HKEY_LOCAL_MACHINE\\%ls\n", subkey);
    return 2;
  }
  if (status != ERROR_SUCCESS) {
    printf("not removed: opening HKEY_LOCAL_MACHINE\\%ls failed, error %ld\n",
           subkey, (long)status);
    return 4;
  }
  DWORD type = REG_NONE;
  if (RegQueryValueExW(key, L"SymbolicLinkValue", NULL, &type, NULL, NULL) ==
          ERROR_SUCCESS &&
      type == REG_LINK) {
    RegCloseKey(key);
    printf("left alone: HKEY_LOCAL_MACHINE\\%ls is a registry link\n", subkey);
    return 3;
  }

  /* The key's default value: room for the longest path velmora takes, its
   * NUL and one unit more, so that a longer value cannot pass for it. */
  wchar_t value[MAX_PATH + 1];
  DWORD size = sizeof value;
  status = RegQueryValueExW(key, NULL, NULL, &type, (BYTE*)value, &size);
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND) {
    printf("left alone: HKEY_LOCAL_MACHINE\\%ls holds no default value\n",
           subkey);
    return 3;
  }
  if (status == ERROR_MORE_DATA) {
    printf("left alone: HKEY_LOCAL_MACHINE\\%ls registers a longer path\n",
           subkey);
    return 3;
  }
  if (status != ERROR_SUCCESS) {
    printf("not removed: reading HKEY_LOCAL_MACHINE\\%ls failed, error %ld\n",
           subkey, (long)status);
    return 4;
  }
  if (type != REG_SZ) {
    printf(
        "left alone: HKEY_LOCAL_MACHINE\\%ls holds a default value of "
        "type %lu, not the REG_SZ that velmora writes\n",
        subkey, (unsigned long)type);
    return 3;
  }

  /* The same path as Windows compares file names: code unit by code unit,
   * ignoring case. Both lengths are given, the value's without the NUL that
   * ends it, so that neither is cut short at a NUL inside it. */
  int units = (int)(size / sizeof(wchar_t));
  if (units > 0 && value[units - 1] == L'\0') {
    --units;
  }
  if (CompareStringOrdinal(value, units, path, (int)length, TRUE) !=
      CSTR_EQUAL) {
    printf("left alone: HKEY_LOCAL_MACHINE\\%ls registers another path\n",
           subkey);
    return 3;
  }

  /* Everything the key holds, values and subkeys, then the key itself. */
  status = RegOpenKeyExW(
      HKEY_LOCAL_MACHINE, subkey, REG_OPTION_OPEN_LINK,
      DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  if (status == ERROR_SUCCESS) {
    status = RegDeleteTreeW(key, NULL);
    RegCloseKey(key);
  }
  if (status == ERROR_SUCCESS) {
    status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, subkey);
  }
  if (status != ERROR_SUCCESS) {
    printf("not removed: removing HKEY_LOCAL_MACHINE\\%ls failed, error %ld\n",
           subkey, (long)status);
    return 4;
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL);
  printf("removed: HKEY_LOCAL_MACHINE\\%ls\n", subkey);
  return 0;
}

int main(void) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int status = 1;
  if (argv != NULL && argc == 2) {
    status = Unregister(argv[1]);
  } else {
    puts("usage: unregister-path PATH");
  }
  LocalFree(argv);
  return status;
}
