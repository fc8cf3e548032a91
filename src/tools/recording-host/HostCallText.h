// One line of text for each call of a host registry entry, with its arguments
// and result: the recording host's log and the reference host's trace share
// this form, so that a failure message or a trace says exactly what was passed.
//
//   CreateKey(HKLM, 'SOFTWARE\...', 0, null, 0, 0x20019, null, &null,
//       &cell) -> 0 key 0x1000
//   OpenKey(HKLM, 'SOFTWARE\...', 0, 0x2001b, &null) -> 0 key 0x1004
//   QueryValue(0x1004, 'Path', null, null, null, null) -> 2
//   QueryValue(0x1004, '', null, &1, data, &2048) -> 0 type 1 size 12
//   SetValue(0x1004, 'Path', 0, 1, 'C:\Tools', 18) -> 0
//   CloseKey(0x1004) -> 0
//
// (the first call is one line in the log). Texts are quoted with ' and shown
// by Printable. A pointer argument shows as null, or as & and what its cell
// held on entry (the type and size cells, the key cell), or as a word for a
// cell whose content the entry does not read.
// SetValue shows REG_SZ and REG_EXPAND_SZ data as text ('...'+noNUL when its
// last code unit is not NUL), a 4-byte REG_DWORD as &number, else hex bytes.
#pragma once

#include <velmora.h>

#include <string>
#include <string_view>

namespace velmora {

// "HKLM" for HKEY_LOCAL_MACHINE, "HKCU" for HKEY_CURRENT_USER, else the handle
// in hex; "null" for null.
std::string KeyText(HKEY key);
// Quoted printable text, or null.
std::string QuotedText(LPCWSTR text);

// Each is called after the entry returned, with its arguments and its result;
// the cells' present contents are shown as what the call left in them.
//
// keyCellOnEntry is what the result cell held before the call.
std::string DescribeCreateKey(HKEY root, LPCWSTR subKey, DWORD reserved,
                              LPCWSTR keyClass, DWORD options, REGSAM access,
                              const void* security, const HKEY* resultCell,
                              HKEY keyCellOnEntry, const DWORD* disposition,
                              LSTATUS result);
std::string DescribeOpenKey(HKEY root, LPCWSTR subKey, DWORD options,
                            REGSAM access, const HKEY* resultCell,
                            HKEY keyCellOnEntry, LSTATUS result);
std::string DescribeSetValue(HKEY key, LPCWSTR valueName, DWORD reserved,
                             DWORD type, const BYTE* data, DWORD size,
                             LSTATUS result);
// typeOnEntry and sizeOnEntry are the cells' contents before the call (unused
// where the cell is null); on success the cells' contents after it are shown.
std::string DescribeQueryValue(HKEY key, LPCWSTR valueName,
                               const DWORD* reserved, const DWORD* typeCell,
                               DWORD typeOnEntry, const BYTE* data,
                               const DWORD* sizeCell, DWORD sizeOnEntry,
                               LSTATUS result);
std::string DescribeCloseKey(HKEY key, LSTATUS result);
// The calls of a key's removal by its host, which no table entry makes:
// RegQueryInfoKeyW for the numbers of subkeys and values ("QueryInfoKey(KEY)
// -> 0 subkeys 0 values 1"), RegEnumKeyExW for one subkey's name
// ("EnumKey(KEY, 0) -> 0 'name'"), and the removal of the open key itself
// ("DeleteOpenKey(KEY) -> 0", ntdll's NtDeleteKey, its status as a system
// error code).
std::string DescribeQueryInfoKey(HKEY key, DWORD subKeys, DWORD values,
                                 LSTATUS result);
std::string DescribeEnumKey(HKEY key, DWORD index, LPCWSTR name,
                            LSTATUS result);
std::string DescribeDeleteOpenKey(HKEY key, LSTATUS result);
std::string DescribeShellNotify(LONG eventId, UINT flags, LPCVOID item1,
                                LPCVOID item2);

// Value data of type as SetValue shows it: 'text' for REG_SZ and
// REG_EXPAND_SZ, &number for a 4-byte REG_DWORD, else bytes in hex; null for
// null data.
std::string DataText(DWORD type, const BYTE* data, DWORD size);

// Printable ASCII for UTF-16 text, from which the text reads back exactly:
// printable ASCII as it is, any other code unit as \x{hex} (lower-case hex,
// no leading zeros), and a backslash followed by "x{" as \x{5c}. So "\x{"
// always begins an escape and every other backslash is a backslash, as in a
// Windows path: C:\, U+00DC, \pavex.exe shows as 'C:\\x{dc}\pavex.exe' (a
// backslash, then the escape), and the text C:\\x{dc}\pavex.exe (two
// backslashes, then x{dc}) as 'C:\\x{5c}x{dc}\pavex.exe'.
std::string Printable(std::u16string_view text);
#if defined(_WIN32)
inline std::string Printable(std::wstring_view text) {
  return Printable(std::u16string_view(
      reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
#endif

}  // namespace velmora
