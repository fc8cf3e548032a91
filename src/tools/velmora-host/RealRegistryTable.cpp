#include "RealRegistryTable.h"

#include <cstdio>
#include <string>

#include "HostCallText.h"

namespace velmora {
namespace {

// The entries are plain functions with no context of their own.
REGSAM chosenView = 0;
bool tracing = false;

void Trace(const std::string& line) {
  if (tracing) {
    std::puts(line.c_str());
  }
}

HKEY KeyIn(const HKEY* cell) { return cell != nullptr ? *cell : nullptr; }
DWORD NumberIn(const DWORD* cell) { return cell != nullptr ? *cell : 0; }

LSTATUS WINAPI CreateKeyEntry(HKEY root, LPCWSTR subKey, DWORD reserved,
                              LPWSTR keyClass, DWORD options, REGSAM access,
                              LPSECURITY_ATTRIBUTES security, PHKEY result,
                              LPDWORD disposition) {
  const HKEY onEntry = KeyIn(result);
  const LSTATUS status =
      RegCreateKeyExW(root, subKey, reserved, keyClass, options,
                      access | chosenView, security, result, disposition);
  Trace(DescribeCreateKey(root, subKey, reserved, keyClass, options, access,
                          security, result, onEntry, disposition, status));
  return status;
}

LSTATUS WINAPI OpenKeyEntry(HKEY root, LPCWSTR subKey, DWORD options,
                            REGSAM access, PHKEY result) {
  const HKEY onEntry = KeyIn(result);
  const LSTATUS status =
      RegOpenKeyExW(root, subKey, options, access | chosenView, result);
  Trace(
      DescribeOpenKey(root, subKey, options, access, result, onEntry, status));
  return status;
}

LSTATUS WINAPI SetValueEntry(HKEY key, LPCWSTR valueName, DWORD reserved,
                             DWORD type, const BYTE* data, DWORD size) {
  const LSTATUS status =
      RegSetValueExW(key, valueName, reserved, type, data, size);
  Trace(DescribeSetValue(key, valueName, reserved, type, data, size, status));
  return status;
}

LSTATUS WINAPI QueryValueEntry(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD size) {
  const DWORD typeOnEntry = NumberIn(type);
  const DWORD sizeOnEntry = NumberIn(size);
  const LSTATUS status =
      RegQueryValueExW(key, valueName, reserved, type, data, size);
  Trace(DescribeQueryValue(key, valueName, reserved, type, typeOnEntry, data,
                           size, sizeOnEntry, status));
  return status;
}

LSTATUS WINAPI CloseKeyEntry(HKEY key) {
  const LSTATUS status = RegCloseKey(key);
  Trace(DescribeCloseKey(key, status));
  return status;
}

}  // namespace

HostRegistryTable RealRegistryTable(REGSAM view, bool trace) {
  chosenView = view;
  tracing = trace;
  return {CreateKeyEntry, OpenKeyEntry, SetValueEntry, QueryValueEntry,
          nullptr,        nullptr,      CloseKeyEntry};
}

}  // namespace velmora
