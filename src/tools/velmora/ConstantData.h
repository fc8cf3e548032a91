// ConstantData: the App Paths plan's own table of named strings, where the
// choice between the two registered executable names is made.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velmora {

enum class NameId : std::int32_t {
  ExeName = 1,  // "pavex6.exe" or "kestrelix.exe"
  ExePath = 2,  // the executable path, unchanged
};

class ConstantData {
 public:
  ConstantData() = default;
  virtual ~ConstantData();

  // Inserts ExeName ("pavex6.exe" when path contains "pavex.exe", exact and
  // case-sensitive, else "kestrelix.exe") and ExePath (path as given). An id
  // that has an entry already keeps it: a second call changes nothing.
  void InitFromPath(std::u16string path);

  // A copy of the entry's string, or the empty string when id has no entry.
  std::u16string GetString(NameId id) const;

 private:
  std::map<NameId, std::u16string> entries;
};

}  // namespace velmora
