#include "RegKeyHandle.h"

#include <algorithm>
#include <string_view>

#include "HostRegistryTable.h"
#include "Platform.h"

namespace velmora {

RegKeyHandle::~RegKeyHandle() { Close(); }

bool RegKeyHandle::ReadStringValue(const char16_t* valueName,
                                   std::u16string& result) const {
  if (key == nullptr) {
    return false;
  }
  // The host is handed 2048 bytes; the spare unit after them keeps the raw text
  // terminated however the host filled them.
  char16_t raw[kStringBufferUnits + 1] = {};
  DWORD type = kRegSz;
  DWORD size = kStringBufferBytes;
  if (StoredHostTable().QueryValue(key, HostText(valueName), nullptr, &type,
                                   reinterpret_cast<LPBYTE>(raw),
                                   &size) != kSuccess) {
    return false;
  }
  // Only the whole code units among the bytes the host reported count.
  const std::size_t units =
      std::min<std::size_t>(size, kStringBufferBytes) / sizeof(char16_t);
  raw[units] = u'\0';
  if (type == kRegSz) {
    result.assign(raw);
    return true;
  }
  if (type == kRegExpandSz) {
    // Only an expandable value needs the second buffer: it is made, filled
    // with NULs like the first, where it is used.
    char16_t expanded[kStringBufferUnits] = {};
    const DWORD needed = ExpandEnvironmentStringsW(
        HostText(raw), reinterpret_cast<LPWSTR>(expanded),
        static_cast<DWORD>(kStringBufferUnits));
    if (needed == 0 || needed > kStringBufferUnits) {
      return false;
    }
    const std::u16string_view text(expanded, needed);
    result.assign(text.substr(0, text.find(u'\0')));
    return true;
  }
  return false;
}

bool RegKeyHandle::ReadDwordValue(const char16_t* valueName,
                                  DWORD& result) const {
  if (key == nullptr) {
    return false;
  }
  DWORD type = kRegDword;
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (StoredHostTable().QueryValue(key, HostText(valueName), nullptr, &type,
                                   reinterpret_cast<LPBYTE>(&data),
                                   &size) != kSuccess) {
    return false;
  }
  if ((type != kRegDword && type != kRegBinary) || size != sizeof(data)) {
    return false;
  }
  result = data;
  return true;
}

bool RegKeyHandle::WriteStringValue(const char16_t* valueName,
                                    const char16_t* text) const {
  const std::size_t length = std::char_traits<char16_t>::length(text);
  if (key == nullptr) {
    return false;
  }
  const DWORD size = static_cast<DWORD>((length + 1) * sizeof(char16_t));
  return StoredHostTable().SetValue(key, HostText(valueName), 0, kRegSz,
                                    reinterpret_cast<const BYTE*>(text),
                                    size) == kSuccess;
}

void RegKeyHandle::Close() {
  if (key != nullptr) {
    StoredHostTable().CloseKey(key);
    key = nullptr;
  }
}

}  // namespace velmora
