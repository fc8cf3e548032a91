/*
 * velmora.h: the interface of velmora.dll, for the hosts that load it.
 *
 * A host loads velmora.dll, calls ExtInit once with its HostRegistryTable,
 * calls ExtSet with executable paths, and calls ExtShut before it unloads the
 * library. The library has no registry access of its own: every key it
 * creates, opens, reads, writes or closes goes through the table's entries,
 * always on the thread that is inside ExtSet.
 *
 * Usable from C and C++, with MinGW or MSVC. Every export and every table
 * entry uses the Windows API calling convention (WINAPI, __stdcall on 32-bit
 * Windows) and returns a 32-bit result.
 */
#ifndef VELMORA_H
#define VELMORA_H

#if defined(_WIN32)
#include <windows.h>
#else
/*
 * Outside Windows the library is built only for its own unit tests. These
 * stand in for the Windows types, with the widths that 32-bit Windows gives
 * them; text is UTF-16 as on Windows.
 */
#include <stdint.h>
#if !defined(__cplusplus)
#include <uchar.h>
#endif
#define WINAPI
typedef int32_t BOOL;
typedef int32_t LONG;
typedef LONG LSTATUS;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef DWORD REGSAM;
typedef uint8_t BYTE;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef const void* LPCVOID;
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef uintptr_t ULONG_PTR;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
/*
 * The predefined keys as windows.h defines them: a 32-bit LONG widened to a
 * handle, so that on a 64-bit system they are sign-extended.
 */
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

/*
 * The host's registry functions. Each entry takes the parameters of the
 * Windows registry function named beside it, in the same order and with the
 * same widths, and answers zero (ERROR_SUCCESS) for success; the real
 * functions themselves fit the entries. The library calls them only with
 * HKEY_LOCAL_MACHINE as root, subkey paths relative to it, value names that are
 * never null (the empty name is the key's default value), and gives every key
 * from a successful CreateKey or OpenKey back through CloseKey exactly once.
 */
typedef LSTATUS(WINAPI* HostCreateKeyEntry)(/* RegCreateKeyExW */
                                            HKEY root, LPCWSTR subKey,
                                            DWORD reserved, LPWSTR keyClass,
                                            DWORD options, REGSAM access,
                                            LPSECURITY_ATTRIBUTES security,
                                            PHKEY result, LPDWORD disposition);
typedef LSTATUS(WINAPI* HostOpenKeyEntry)(/* RegOpenKeyExW */
                                          HKEY root, LPCWSTR subKey,
                                          DWORD options, REGSAM access,
                                          PHKEY result);
typedef LSTATUS(WINAPI* HostSetValueEntry)(/* RegSetValueExW */
                                           HKEY key, LPCWSTR valueName,
                                           DWORD reserved, DWORD type,
                                           const BYTE* data, DWORD size);
typedef LSTATUS(WINAPI* HostQueryValueEntry)(/* RegQueryValueExW */
                                             HKEY key, LPCWSTR valueName,
                                             LPDWORD reserved, LPDWORD type,
                                             LPBYTE data, LPDWORD size);
typedef LSTATUS(WINAPI* HostCloseKeyEntry)(HKEY key); /* RegCloseKey */
/* The fifth and sixth entries are copied and kept, never called or read. */
typedef void(WINAPI* HostReservedEntry)(void);

typedef struct HostRegistryTable {
  HostCreateKeyEntry CreateKey;   /* 0 */
  HostOpenKeyEntry OpenKey;       /* 1 */
  HostSetValueEntry SetValue;     /* 2 */
  HostQueryValueEntry QueryValue; /* 3 */
  HostReservedEntry Reserved4;    /* 4 */
  HostReservedEntry Reserved5;    /* 5 */
  HostCloseKeyEntry CloseKey;     /* 6 */
} HostRegistryTable;

/*
 * Exported by name, undecorated, at ordinals 1, 2 and 3.
 *
 * ExtInit (ordinal 1) copies all seven entries of *table, so the host's table
 * need not outlive the call; a later call replaces the whole copy. Returns 1,
 * or 0 when table is null (the earlier copy then stays in place).
 *
 * ExtSet (ordinal 2) registers one executable under HKEY_LOCAL_MACHINE\
 * SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths. path is a NUL-terminated
 * UTF-16 path of at most 259 code units that contains "kestrelix.exe" or
 * "pavex.exe" (exact and case-sensitive, anywhere in the path). It writes,
 * under the key "pavex6.exe" (when the path contains "pavex.exe") or
 * "kestrelix.exe", the default value (the path) and, when the path holds a
 * backslash, "Path" (the text before the last backslash), both REG_SZ, then
 * calls SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL) once.
 * Returns 1 when the path was accepted, whatever the host's entries answered.
 * Returns 0, with no table call and no shell notification, when the path is
 * refused: it names neither executable, is null, or is 260 code units or longer
 * (at most 260 of them are read); and likewise before a successful ExtInit, or
 * when any of CreateKey, OpenKey, SetValue, QueryValue and CloseKey is null.
 * Returns 0 also when memory runs out on the way; every key it obtained is
 * closed by then, and the shell is notified if values may have been written.
 *
 * ExtShut (ordinal 3) returns 1 and changes nothing; it is the host's last call
 * before unloading the library.
 */
BOOL WINAPI ExtInit(const HostRegistryTable* table);
BOOL WINAPI ExtSet(LPCWSTR path);
BOOL WINAPI ExtShut(void);

/* The exports' types, for hosts that resolve them with GetProcAddress. */
typedef BOOL(WINAPI* ExtInitFunction)(const HostRegistryTable* table);
typedef BOOL(WINAPI* ExtSetFunction)(LPCWSTR path);
typedef BOOL(WINAPI* ExtShutFunction)(void);

#if defined(__cplusplus)
}
#endif

#endif /* VELMORA_H */
