// windows.h without its few NTSTATUS codes, so that ntstatus.h gives them all.
#define WIN32_NO_STATUS
#include "RegistryViews.h"
#undef WIN32_NO_STATUS
// clang-format off: after windows.h, which it needs.
#include <ntstatus.h>
// clang-format on

#include <cstddef>
#include <optional>
#include <vector>

#include "TracedRegistry.h"

namespace velmora {
namespace {

// ntdll's NtQueryKey (the Windows Driver Kit's ZwQueryKey), which the SDK
// neither declares nor gives an import library for: it is found when first
// needed in ntdll.dll, which every process has loaded, so that velmora-host
// imports from the DLLs that it shipped with (kernel32, advapi32, shell32,
// msvcrt) and no other. The information class is an enumeration,
// KEY_INFORMATION_CLASS, of the 32-bit width of ULONG on both architectures,
// and the result an NTSTATUS, a LONG.
using NtQueryKeyFunction = LONG(NTAPI*)(HANDLE key, ULONG informationClass,
                                        PVOID information, ULONG length,
                                        PULONG resultLength);

NtQueryKeyFunction NtdllQueryKey() {
  static const NtQueryKeyFunction function =
      reinterpret_cast<NtQueryKeyFunction>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
  return function;
}

// KEY_INFORMATION_CLASS's KeyNameInformation: a KEY_NAME_INFORMATION, the
// name's length in bytes (a ULONG), then the name, without a NUL.
constexpr ULONG kKeyNameInformation = 3;

// The registry's full name of the open key (\REGISTRY\MACHINE\...), or
// nullopt when it does not give it.
std::optional<std::wstring> RegistryName(HKEY key) {
  const NtQueryKeyFunction queryKey = NtdllQueryKey();
  if (queryKey == nullptr) {
    return std::nullopt;
  }
  std::vector<ULONG> buffer(256);
  while (true) {
    const ULONG room = static_cast<ULONG>(buffer.size() * sizeof(ULONG));
    ULONG needed = 0;
    const LONG status =
        queryKey(key, kKeyNameInformation, buffer.data(), room, &needed);
    if ((status == STATUS_BUFFER_OVERFLOW ||
         status == STATUS_BUFFER_TOO_SMALL) &&
        needed > room) {
      buffer.resize(needed / sizeof(ULONG) + 1);
      continue;
    }
    if (status < 0) {
      return std::nullopt;
    }
    const std::size_t bytes = buffer[0];
    if (bytes > room - sizeof(ULONG)) {
      return std::nullopt;
    }
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + 1),
                        bytes / sizeof(wchar_t));
  }
}

// The name of the key that view opens; an empty name when there is no such
// key there; nullopt when it cannot be told.
std::optional<std::wstring> NameInView(HKEY root, const std::wstring& keyPath,
                                       REGSAM view, bool trace) {
  HKEY key = nullptr;
  const LSTATUS status =
      OpenKeyTraced(root, keyPath, 0, KEY_QUERY_VALUE | view, &key, trace);
  if (status == ERROR_FILE_NOT_FOUND) {
    return std::wstring();
  }
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> name = RegistryName(key);
  CloseKeyTraced(key, trace);
  if (name && name->empty()) {
    return std::nullopt;
  }
  return name;
}

}  // namespace

bool ViewsAreOneKey(HKEY root, const std::wstring& keyPath, bool trace) {
  const std::optional<std::wstring> in32 =
      NameInView(root, keyPath, KEY_WOW64_32KEY, trace);
  const std::optional<std::wstring> in64 =
      NameInView(root, keyPath, KEY_WOW64_64KEY, trace);
  if (!in32 || !in64) {
    return true;
  }
  // Key names are compared as the registry compares them, ignoring case.
  return CompareStringOrdinal(in32->data(), static_cast<int>(in32->size()),
                              in64->data(), static_cast<int>(in64->size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace velmora
