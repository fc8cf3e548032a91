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

// A path of 259 units, several folders deep, that ends in file, and its
// length, counted at compile time for the lengths checked below (clang cannot
// make libstdc++'s std::u16string at compile time).
inline constexpr std::u16string_view kDeepPathStart = u"C:\\Program Files\\";
constexpr std::size_t DeepPathLength(std::u16string_view file) {
  return kDeepPathStart.size() + 124 + 1 + 107 + 1 + file.size();
}
inline std::u16string DeepPath(std::u16string_view file) {
  return std::u16string(kDeepPathStart) + std::u16string(124, u'd') + u"\\" +
         std::u16string(107, u'f') + u"\\" + std::u16string(file);
}
// The longest path ExtSet takes.
static_assert(DeepPathLength(u"pavex.exe") == 259);
inline const std::u16string kLongestPath = DeepPath(u"pavex.exe");
// A path that names neither executable: refused after reading all of it.
static_assert(DeepPathLength(u"pavex.txt") == 259);
inline const std::u16string kRefusedPath = DeepPath(u"pavex.txt");

// The measured cases, made on first use, once the paths above are: the
// inline variables of a header are not initialized in an order that another
// one may rely on.
inline const std::vector<BenchCase>& BenchCases() {
  static const std::vector<BenchCase> cases = {
      {"short/missing", kShortPath, false}, {"short/present", kShortPath, true},
      {"259/missing", kLongestPath, false}, {"259/present", kLongestPath, true},
      {"259/refused", kRefusedPath, false},
  };
  return cases;
}

}  // namespace velmora
