// The cases that ExtSet and its floor are measured in: a path, and whether its
// values exist already. The floor's test goes through the same list, so every
// measured case is one whose host calls are checked to agree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct BenchCase {
  const char* name;
  std::u16string path;
  bool valuesPresent;
};

// A typical installer's path: 32 units.
inline constexpr std::u16string_view kShortPathText =
    u"C:\\Program Files\\Pavex\\pavex.exe";
static_assert(kShortPathText.size() == 32);
inline const std::u16string kShortPath(kShortPathText);

// A path of 259 units, several folders deep, that ends in file; made at
// compile time too, for the lengths checked below.
constexpr std::u16string DeepPath(std::u16string_view file) {
  return u"C:\\Program Files\\" + std::u16string(124, u'd') + u"\\" +
         std::u16string(107, u'f') + u"\\" + std::u16string(file);
}
// The longest path ExtSet takes.
static_assert(DeepPath(u"pavex.exe").size() == 259);
inline const std::u16string kLongestPath = DeepPath(u"pavex.exe");
// A path that names neither executable: refused after reading all of it.
static_assert(DeepPath(u"pavex.txt").size() == 259);
inline const std::u16string kRefusedPath = DeepPath(u"pavex.txt");

inline const std::vector<BenchCase> kBenchCases = {
    {"short/missing", kShortPath, false}, {"short/present", kShortPath, true},
    {"259/missing", kLongestPath, false}, {"259/present", kLongestPath, true},
    {"259/refused", kRefusedPath, false},
};

}  // namespace velmora
