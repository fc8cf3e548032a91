#include "HostCallText.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace velmora {
namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegExpandSz = 2;
constexpr DWORD kRegDword = 4;

// value in lower-case hexadecimal digits, at least width of them.
std::string HexDigits(std::uintmax_t value, std::size_t width) {
  char digits[2 * sizeof value];
  char* end =
      std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
  std::string text(std::begin(digits), end);
  if (text.size() < width) {
    text.insert(0, width - text.size(), '0');
  }
  return text;
}

std::string Hex(std::uintmax_t value) { return "0x" + HexDigits(value, 1); }

std::string Number(std::intmax_t value) { return std::to_string(value); }

// The entry may have overwritten the cell by now, so cell serves only for the null test and
// onEntry gives the content.
std::string KeyCellText(const HKEY* cell, HKEY onEntry) {
  return cell == nullptr ? "null" : "&" + KeyText(onEntry);
}

std::string Outcome(LSTATUS result) { return " -> " + Number(result); }

// "NAME(ARGUMENT, ARGUMENT...)", each argument's text as given.
std::string Call(std::string_view name,
                 std::initializer_list<std::string> arguments) {
  std::string text(name);
  const char* separator = "(";
  for (const std::string& argument : arguments) {
    text += separator;
    text += argument;
    separator = ", ";
  }
  text += ')';
  return text;
}

// The key is shown whatever the result is, so a call that fails and yet leaves a handle in the
// cell reads " -> 5 key 0x1000". A null key adds nothing.
std::string KeyOutcome(LSTATUS result, const HKEY* cell) {
  std::string text = Outcome(result);
  if (cell != nullptr && *cell != nullptr) {
    text += " key " + KeyText(*cell);
  }
  return text;
}

}  // namespace

std::string KeyText(HKEY key) {
  if (key == nullptr) {
    return "null";
  }
  if (key == HKEY_LOCAL_MACHINE) {
    return "HKLM";
  }
  return key == HKEY_CURRENT_USER ? "HKCU"
                                  : Hex(reinterpret_cast<std::uintptr_t>(key));
}

std::string DataText(DWORD type, const BYTE* data, DWORD size) {
  if (data == nullptr) {
    return "null";
  }
  if (type == kRegSz || type == kRegExpandSz) {
    std::u16string units(size / sizeof(char16_t), u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    const bool terminated = !units.empty() && units.back() == u'\0';
    if (terminated) {
      units.pop_back();
    }
    return "'" + Printable(units) + "'" +
           (terminated && size % 2 == 0 ? "" : "+noNUL");
  }
  if (type == kRegDword && size == 4) {
    std::uint32_t number;
    std::memcpy(&number, data, sizeof number);
    return "&" + Number(number);
  }
  std::string text = "bytes";
  for (DWORD i = 0; i < size; ++i) {
    text += " " + HexDigits(data[i], 2);
  }
  return text;
}

std::string QuotedText(LPCWSTR text) {
  if (text == nullptr) {
    return "null";
  }
  // Reads up to the first NUL, so a text that is not null must be terminated.
  return "'" + Printable(reinterpret_cast<const char16_t*>(text)) + "'";
}

std::string DescribeCreateKey(HKEY root, LPCWSTR subKey, DWORD reserved,
                              LPCWSTR keyClass, DWORD options, REGSAM access,
                              const void* security, const HKEY* resultCell,
                              HKEY keyCellOnEntry, const DWORD* disposition,
                              LSTATUS result) {
  return Call("CreateKey", {KeyText(root), QuotedText(subKey), Number(reserved),
                            QuotedText(keyClass), Number(options), Hex(access),
                            security == nullptr ? "null" : "security",
                            KeyCellText(resultCell, keyCellOnEntry),
                            disposition == nullptr ? "null" : "&cell"}) +
         KeyOutcome(result, resultCell);
}

std::string DescribeOpenKey(HKEY root, LPCWSTR subKey, DWORD options,
                            REGSAM access, const HKEY* resultCell,
                            HKEY keyCellOnEntry, LSTATUS result) {
  return Call("OpenKey",
              {KeyText(root), QuotedText(subKey), Number(options), Hex(access),
               KeyCellText(resultCell, keyCellOnEntry)}) +
         KeyOutcome(result, resultCell);
}

std::string DescribeSetValue(HKEY key, LPCWSTR valueName, DWORD reserved,
                             DWORD type, const BYTE* data, DWORD size,
                             LSTATUS result) {
  return Call("SetValue",
              {KeyText(key), QuotedText(valueName), Number(reserved),
               Number(type), DataText(type, data, size), Number(size)}) +
         Outcome(result);
}

std::string DescribeQueryValue(HKEY key, LPCWSTR valueName,
                               const DWORD* reserved, const DWORD* typeCell,
                               DWORD typeOnEntry, const BYTE* data,
                               const DWORD* sizeCell, DWORD sizeOnEntry,
                               LSTATUS result) {
  std::string text =
      Call("QueryValue",
           {KeyText(key), QuotedText(valueName),
            reserved == nullptr ? "null" : "&reserved",
            typeCell == nullptr ? "null" : "&" + Number(typeOnEntry),
            data == nullptr ? "null" : "data",
            sizeCell == nullptr ? "null" : "&" + Number(sizeOnEntry)}) +
      Outcome(result);
  if (result == 0 && typeCell != nullptr) {
    text += " type " + Number(*typeCell);
  }
  if (result == 0 && sizeCell != nullptr) {
    text += " size " + Number(*sizeCell);
  }
  return text;
}

std::string DescribeCloseKey(HKEY key, LSTATUS result) {
  return Call("CloseKey", {KeyText(key)}) + Outcome(result);
}

std::string DescribeQueryInfoKey(HKEY key, DWORD subKeys, DWORD values,
                                 LSTATUS result) {
  std::string text = Call("QueryInfoKey", {KeyText(key)}) + Outcome(result);
  if (result == 0) {
    text += " subkeys " + Number(subKeys) + " values " + Number(values);
  }
  return text;
}

std::string DescribeEnumKey(HKEY key, DWORD index, LPCWSTR name,
                            LSTATUS result) {
  std::string text =
      Call("EnumKey", {KeyText(key), Number(index)}) + Outcome(result);
  if (result == 0) {
    text += " " + QuotedText(name);
  }
  return text;
}

std::string DescribeDeleteOpenKey(HKEY key, LSTATUS result) {
  return Call("DeleteOpenKey", {KeyText(key)}) + Outcome(result);
}

std::string DescribeShellNotify(LONG eventId, UINT flags, LPCVOID item1,
                                LPCVOID item2) {
  return Call(
      "SHChangeNotify",
      {Hex(static_cast<std::uint32_t>(eventId)), Number(flags),
       item1 == nullptr ? "null" : "item", item2 == nullptr ? "null" : "item"});
}

std::string Printable(std::u16string_view text) {
  std::string printable;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at];
    // A backslash before "x{" would read as the start of an escape.
    const bool beginsEscape =
        unit == u'\\' && text.substr(at + 1).starts_with(u"x{");
    if (unit >= 0x20 && unit < 0x7F && !beginsEscape) {
      printable.push_back(static_cast<char>(unit));
    } else {
      printable += "\\x{" + HexDigits(unit, 1) + "}";
    }
  }
  return printable;
}

}  // namespace velmora
