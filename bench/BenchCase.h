// The cases that ExtSet and its floor are measured in: a path, and whether its
// values exist already. The floor's test goes through the same list, so every
// measured case is one whose host calls are checked to agree.
#pragma once

#include <string>
#include <vector>

namespace velmora {

struct BenchCase {
  const char* name;
  std::u16string path;
  bool valuesPresent;
};

// A typical installer's path: 32 units.
inline const std::u16string kShortPath = u"C:\\Program Files\\Pavex\\pavex.exe";
// The longest path ExtSet takes: 259 units, several folders deep.
inline const std::u16string kLongestPath =
    u"C:\\Program Files\\" + std::u16string(124, u'd') + u"\\" +
    std::u16string(107, u'f') + u"\\pavex.exe";
// A path of 259 units that names neither executable: refused after reading
// all of it.
inline const std::u16string kRefusedPath =
    u"C:\\Program Files\\" + std::u16string(124, u'd') + u"\\" +
    std::u16string(107, u'f') + u"\\pavex.txt";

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
