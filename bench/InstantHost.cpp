#include "InstantHost.h"

#include <cstdint>
#include <cstring>

namespace velmora {
namespace {

constexpr LSTATUS kSuccess = 0;
constexpr LSTATUS kFileNotFound = 2;
constexpr DWORD kRegSz = 1;
constexpr DWORD kOpenedExistingKey = 2;
constexpr char16_t kPresentText[] = u"C:\\Old\\pavex.exe";

HKEY TheKey() {
  return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1000));
}

LSTATUS WINAPI CreateKey(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM,
                         LPSECURITY_ATTRIBUTES, PHKEY result,
                         LPDWORD disposition) {
  *result = TheKey();
  *disposition = kOpenedExistingKey;
  return kSuccess;
}

LSTATUS WINAPI OpenKey(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY result) {
  *result = TheKey();
  return kSuccess;
}

LSTATUS WINAPI SetValue(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) {
  return kSuccess;
}

LSTATUS WINAPI QueryMissingValue(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE,
                                 LPDWORD) {
  return kFileNotFound;
}

LSTATUS WINAPI QueryPresentValue(HKEY, LPCWSTR, LPDWORD, LPDWORD type,
                                 LPBYTE data, LPDWORD size) {
  if (data != nullptr) {
    std::memcpy(data, kPresentText, sizeof kPresentText);
    *type = kRegSz;
    *size = sizeof kPresentText;
  }
  return kSuccess;
}

LSTATUS WINAPI CloseKey(HKEY) { return kSuccess; }

}  // namespace

HostRegistryTable InstantHostTable(bool valuesPresent) {
  return {CreateKey, OpenKey,
          SetValue,  valuesPresent ? QueryPresentValue : QueryMissingValue,
          nullptr,   nullptr,
          CloseKey};
}

}  // namespace velmora
