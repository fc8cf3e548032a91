#include "ForwardingTable.h"

#include <string>

#include "HostCallText.h"
#include "StandardStream.h"

namespace velmora {
namespace {

Forwarding settings;

HKEY KeyIn(const HKEY* cell) { return cell != nullptr ? *cell : nullptr; }
DWORD NumberIn(const DWORD* cell) { return cell != nullptr ? *cell : 0; }
std::wstring TextIn(LPCWSTR text) { return text != nullptr ? text : L""; }

// The root that the call is made under.
HKEY Root(HKEY root) {
  return settings.perUser && root == HKEY_LOCAL_MACHINE ? HKEY_CURRENT_USER
                                                        : root;
}

void Trace(std::string line, HKEY root) {
  if (!settings.trace) {
    return;
  }
  if (Root(root) != root) {
    line += " (HKLM taken as HKCU)";
  }
  StandardStream(STD_OUTPUT_HANDLE)
      .WriteLine(settings.probe ? "probe: " + line : line);
}

// No entry throws into the library, which takes the entries for the registry
// functions, which throw nothing. The in-memory registry, which allocates,
// answers ERROR_NOT_ENOUGH_MEMORY when memory runs out for it.
template <typename Call>
LSTATUS Forwarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// When memory runs out for what an entry does after its call (the trace line,
// the note of the result), the failures are marked as incomplete instead.
template <typename Bookkeeping>
void AfterCall(Bookkeeping bookkeeping) noexcept {
  try {
    bookkeeping();
  } catch (...) {
    settings.failures->MarkIncomplete();
  }
}

LSTATUS WINAPI CreateKeyEntry(HKEY root, LPCWSTR subKey, DWORD reserved,
                              LPWSTR keyClass, DWORD options, REGSAM access,
                              LPSECURITY_ATTRIBUTES security, PHKEY result,
                              LPDWORD disposition) {
  const HKEY onEntry = KeyIn(result);
  const LSTATUS status = Forwarded([&] {
    return settings.registry.CreateKey(Root(root), subKey, reserved, keyClass,
                                       options, access | settings.view,
                                       security, result, disposition);
  });
  AfterCall([&] {
    Trace(DescribeCreateKey(root, subKey, reserved, keyClass, options, access,
                            security, result, onEntry, disposition, status),
          root);
    settings.failures->Note(HostEntry::CreateKey, KeyName(Root(root), subKey),
                            status);
  });
  return status;
}

LSTATUS WINAPI OpenKeyEntry(HKEY root, LPCWSTR subKey, DWORD options,
                            REGSAM access, PHKEY result) {
  const HKEY onEntry = KeyIn(result);
  const LSTATUS status = Forwarded([&] {
    return settings.registry.OpenKey(Root(root), subKey, options,
                                     access | settings.view, result);
  });
  AfterCall([&] {
    Trace(
        DescribeOpenKey(root, subKey, options, access, result, onEntry, status),
        root);
    settings.failures->Note(HostEntry::OpenKey, KeyName(Root(root), subKey),
                            status);
  });
  return status;
}

LSTATUS WINAPI SetValueEntry(HKEY key, LPCWSTR valueName, DWORD reserved,
                             DWORD type, const BYTE* data, DWORD size) {
  const LSTATUS status = Forwarded([&] {
    return settings.registry.SetValue(key, valueName, reserved, type, data,
                                      size);
  });
  AfterCall([&] {
    Trace(DescribeSetValue(key, valueName, reserved, type, data, size, status),
          nullptr);
    settings.failures->Note(HostEntry::SetValue, TextIn(valueName), status);
  });
  return status;
}

LSTATUS WINAPI QueryValueEntry(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD size) {
  const DWORD typeOnEntry = NumberIn(type);
  const DWORD sizeOnEntry = NumberIn(size);
  const LSTATUS status = Forwarded([&] {
    return settings.registry.QueryValue(key, valueName, reserved, type, data,
                                        size);
  });
  AfterCall([&] {
    Trace(DescribeQueryValue(key, valueName, reserved, type, typeOnEntry, data,
                             size, sizeOnEntry, status),
          nullptr);
    settings.failures->Note(HostEntry::QueryValue, TextIn(valueName), status);
  });
  return status;
}

LSTATUS WINAPI CloseKeyEntry(HKEY key) {
  const LSTATUS status =
      Forwarded([&] { return settings.registry.CloseKey(key); });
  AfterCall([&] {
    Trace(DescribeCloseKey(key, status), nullptr);
    settings.failures->Note(HostEntry::CloseKey, L"", status);
  });
  return status;
}

}  // namespace

HostRegistryTable ForwardingTable(const Forwarding& chosen) {
  settings = chosen;
  return {CreateKeyEntry, OpenKeyEntry, SetValueEntry, QueryValueEntry,
          nullptr,        nullptr,      CloseKeyEntry};
}

HostRegistryTable RealRegistry() {
  return {RegCreateKeyExW, RegOpenKeyExW, RegSetValueExW, RegQueryValueExW,
          nullptr,         nullptr,       RegCloseKey};
}

}  // namespace velmora
