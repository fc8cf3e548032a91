// RegWriteRequest: one registry value to write, below HKEY_LOCAL_MACHINE. A
// request owns copies of its strings and never changes once made.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct RegWriteRequest {
  // The default value of key: valueName empty, a string value.
  RegWriteRequest(const std::u16string& key, const std::u16string& text);
  // The value name of key, a string value.
  RegWriteRequest(const std::u16string& key, const std::u16string& name,
                  const std::u16string& text);

  const std::u16string keyPath;    // relative to HKEY_LOCAL_MACHINE
  const std::u16string valueName;  // empty for the key's default value
  const bool isString;             // true: REG_SZ stringData; false: REG_DWORD
  const std::u16string stringData;
  const std::uint32_t dwordData;
};

}  // namespace velmora
