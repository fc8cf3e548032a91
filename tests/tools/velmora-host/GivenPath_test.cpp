#include "GivenPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StandardStream.h"

namespace velmora {
namespace {

std::string Shown(const std::vector<std::wstring>& paths) {
  std::string shown;
  for (const std::wstring& path : paths) {
    shown += " [" + Utf8(path) + "]";
  }
  return shown;
}

// A refused PATH, then PATHs that are not full paths, which joined to it by
// spaces make a path that the library takes: the pieces of one path, which
// the shell split at its spaces. Anything else is a PATH of its own.
TEST(GivenPathTest, PiecesOfAPathSplitAtItsSpacesAreJoined) {
  struct Case {
    std::vector<std::wstring> arguments;
    // Each PATH as meant, its pieces after | where it was split.
    std::vector<std::vector<std::wstring>> meant;
  };
  const std::wstring longName(250, L'a');
  const Case cases[] = {
      {{L"C:\\Program", L"Files\\Pavex\\pavex.exe"},
       {{L"C:\\Program Files\\Pavex\\pavex.exe", L"|", L"C:\\Program",
         L"Files\\Pavex\\pavex.exe"}}},
      {{L"C:\\Program", L"Files\\My", L"Tools\\kestrelix.exe", L"pavex.exe"},
       {{L"C:\\Program Files\\My Tools\\kestrelix.exe", L"|", L"C:\\Program",
         L"Files\\My", L"Tools\\kestrelix.exe"},
        {L"pavex.exe"}}},
      // A full path after the refused one is a PATH of its own.
      {{L"C:\\Tools\\tool.exe", L"C:\\Tools\\pavex.exe"},
       {{L"C:\\Tools\\tool.exe"}, {L"C:\\Tools\\pavex.exe"}}},
      // Pieces that joined still hold no name the library takes.
      {{L"C:\\Program", L"Files\\readme.txt"},
       {{L"C:\\Program"}, {L"Files\\readme.txt"}}},
      // An accepted PATH is never the beginning of a split one.
      {{L"C:\\Tools\\pavex.exe", L"more\\kestrelix.exe"},
       {{L"C:\\Tools\\pavex.exe"}, {L"more\\kestrelix.exe"}}},
      // Joined, too long for the library.
      {{L"C:\\" + longName, L"b\\pavex.exe"},
       {{L"C:\\" + longName}, {L"b\\pavex.exe"}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.arguments));
    std::vector<std::vector<std::wstring>> meant;
    for (const GivenPath& given : GivenPaths(c.arguments)) {
      std::vector<std::wstring> path = {given.path};
      if (given.Split()) {
        path.push_back(L"|");
        path.insert(path.end(), given.pieces.begin(), given.pieces.end());
      }
      meant.push_back(path);
    }
    EXPECT_EQ(meant, c.meant);
  }
}

}  // namespace
}  // namespace velmora
