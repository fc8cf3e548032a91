#include "StraightLineSet.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "HostRegistryTable.h"
#include "Platform.h"

namespace velmora {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kPathUnits = 260;
constexpr std::u16string_view kPrefix =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"sv;
constexpr std::u16string_view kPavex6 = u"pavex6.exe"sv;
constexpr std::u16string_view kKestrelix = u"kestrelix.exe"sv;

// Whether needle occurs in text, by the fastest plain search the standard
// library has for it.
bool Contains(std::u16string_view text, std::u16string_view needle) {
  return std::search(text.begin(), text.end(), needle.begin(), needle.end()) !=
         text.end();
}

// Create-and-close, then open, probe, read a present value, write and close:
// one request as the executor applies it.
void WriteString(const HostRegistryTable& table, const char16_t* key,
                 const char16_t* name, const char16_t* text,
                 std::size_t units) {
  HKEY created = nullptr;
  DWORD disposition = 0;
  if (table.CreateKey(HKEY_LOCAL_MACHINE, HostText(key), 0, nullptr, 0,
                      kKeyRead, nullptr, &created, &disposition) == kSuccess &&
      created != nullptr) {
    table.CloseKey(created);
  }
  HKEY opened = nullptr;
  if (table.OpenKey(HKEY_LOCAL_MACHINE, HostText(key), 0, kKeyReadAndSetValue,
                    &opened) != kSuccess ||
      opened == nullptr) {
    return;
  }
  if (table.QueryValue(opened, HostText(name), nullptr, nullptr, nullptr,
                       nullptr) == kSuccess) {
    BYTE current[2048];
    DWORD type = kRegSz;
    DWORD size = sizeof current;
    table.QueryValue(opened, HostText(name), nullptr, &type, current, &size);
  }
  table.SetValue(opened, HostText(name), 0, kRegSz,
                 reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>((units + 1) * sizeof(char16_t)));
  table.CloseKey(opened);
}

}  // namespace

BOOL StraightLineSet(const HostRegistryTable& table, LPCWSTR path) {
  char16_t buffer[kPathUnits];
  const auto* text = reinterpret_cast<const char16_t*>(path);
  std::size_t length = 0;
  while (length < kPathUnits && text[length] != u'\0') {
    buffer[length] = text[length];
    ++length;
  }
  if (length == kPathUnits) {
    return 0;
  }
  buffer[length] = u'\0';
  const std::u16string_view view(buffer, length);
  const bool pavex = Contains(view, u"pavex.exe"sv);
  if (!pavex && !Contains(view, kKestrelix)) {
    return 0;
  }

  char16_t key[kPrefix.size() + kKestrelix.size() + 1];
  const std::u16string_view name = pavex ? kPavex6 : kKestrelix;
  kPrefix.copy(key, kPrefix.size());
  name.copy(key + kPrefix.size(), name.size());
  key[kPrefix.size() + name.size()] = u'\0';

  WriteString(table, key, u"", buffer, length);
  if (const std::size_t slash = view.rfind(u'\\'); slash != view.npos) {
    char16_t folder[kPathUnits];
    view.copy(folder, slash);
    folder[slash] = u'\0';
    WriteString(table, key, u"Path", folder, slash);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return 1;
}

}  // namespace velmora
