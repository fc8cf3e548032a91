// The registry calls that velmora-host makes itself to read keys (--check),
// each written to standard output after it returns when traced, in the form
// of the library's calls in the trace (HostCallText.h). Nothing here writes.
#pragma once

#include <windows.h>

#include <string>

namespace velmora {

// RegOpenKeyExW(root, subKey, options, access, key).
LSTATUS OpenKeyTraced(HKEY root, const std::wstring& subKey, DWORD options,
                      REGSAM access, HKEY* key, bool trace);

// RegQueryValueExW of valueName into data, however long it is: type and data
// as the registry holds them; data empty on failure.
LSTATUS QueryValueTraced(HKEY key, const wchar_t* valueName, DWORD& type,
                         std::wstring& data, bool trace);

// RegQueryInfoKeyW of how many subkeys and values key holds.
LSTATUS QueryInfoKeyTraced(HKEY key, DWORD& subKeys, DWORD& values, bool trace);

// RegCloseKey(key).
void CloseKeyTraced(HKEY key, bool trace);

}  // namespace velmora
