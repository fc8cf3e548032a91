#include "TracedRegistry.h"

#include "HostCallText.h"
#include "StandardStream.h"

namespace velmora {
namespace {

void Print(bool trace, const std::string& line) {
  if (trace) {
    StandardStream(STD_OUTPUT_HANDLE).WriteLine(line);
  }
}

}  // namespace

LSTATUS OpenKeyTraced(HKEY root, const std::wstring& subKey, DWORD options,
                      REGSAM access, HKEY* key, bool trace) {
  const HKEY onEntry = *key;
  const LSTATUS status =
      RegOpenKeyExW(root, subKey.c_str(), options, access, key);
  Print(trace, DescribeOpenKey(root, subKey.c_str(), options, access, key,
                               onEntry, status));
  return status;
}

LSTATUS QueryValueTraced(HKEY key, const wchar_t* valueName, DWORD& type,
                         std::wstring& data, bool trace) {
  // Room for the longest path the library takes, its NUL and one unit more
  // at first; a longer value is read again with room for all of it.
  std::wstring buffer(MAX_PATH + 1, L'\0');
  while (true) {
    const DWORD room = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    DWORD size = room;
    type = REG_NONE;
    const LSTATUS status =
        RegQueryValueExW(key, valueName, nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &size);
    Print(trace, DescribeQueryValue(key, valueName, nullptr, &type, REG_NONE,
                                    reinterpret_cast<BYTE*>(buffer.data()),
                                    &size, room, status));
    if (status == ERROR_MORE_DATA) {
      buffer.resize(size / sizeof(wchar_t) + 1);
      continue;
    }
    // An odd last byte holds no whole code unit; it is no part of a text.
    data = status == ERROR_SUCCESS ? buffer.substr(0, size / sizeof(wchar_t))
                                   : std::wstring();
    return status;
  }
}

LSTATUS QueryInfoKeyTraced(HKEY key, DWORD& subKeys, DWORD& values,
                           bool trace) {
  subKeys = 0;
  values = 0;
  const LSTATUS status =
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr,
                       nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  Print(trace, DescribeQueryInfoKey(key, subKeys, values, status));
  return status;
}

void CloseKeyTraced(HKEY key, bool trace) {
  Print(trace, DescribeCloseKey(key, RegCloseKey(key)));
}

}  // namespace velmora
