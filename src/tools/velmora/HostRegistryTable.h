// The process-wide copy of the host's registry table, and the fixed values that
// the library passes to its entries.
#pragma once

#include <velmora.h>

namespace velmora {

static_assert(sizeof(HostRegistryTable) == 7 * sizeof(void*),
              "the host table is seven addresses, nothing else");
static_assert(sizeof(WCHAR) == sizeof(char16_t) && sizeof(DWORD) == 4 &&
                  sizeof(LSTATUS) == 4 && sizeof(BOOL) == 4,
              "host text is UTF-16 and host numbers are 32 bits wide");

constexpr REGSAM kKeyRead = 0x20019;             // KEY_READ
constexpr REGSAM kKeyReadAndSetValue = 0x2001B;  // KEY_READ | KEY_SET_VALUE
constexpr DWORD kRegSz = 1;                      // REG_SZ
constexpr DWORD kRegExpandSz = 2;                // REG_EXPAND_SZ
constexpr DWORD kRegBinary = 3;                  // REG_BINARY
constexpr DWORD kRegDword = 4;                   // REG_DWORD
constexpr LSTATUS kSuccess = 0;                  // ERROR_SUCCESS

// The table that the last successful ExtInit stored; every entry is null until
// then. Only ExtInit writes it.
const HostRegistryTable& StoredHostTable();

// The library's UTF-16 text as the host's wide-character text: the same code
// units, on Windows under the platform's wchar_t.
inline LPCWSTR HostText(const char16_t* text) {
  return reinterpret_cast<LPCWSTR>(text);
}

}  // namespace velmora
