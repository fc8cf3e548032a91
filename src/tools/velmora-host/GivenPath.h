// The PATHs of a command line as they were meant: a path that holds a space
// and was given without quotes reaches velmora-host in pieces, which the
// shell split at its spaces ("C:\Program" and "Files\Pavex\pavex.exe" for
// C:\Program Files\Pavex\pavex.exe). Such pieces are told apart here so that
// none of them is registered: a PATH that the library refuses, followed by
// PATHs that are not full paths, which joined to it by spaces make a path
// that the library accepts.
#pragma once

#include <string>
#include <vector>

namespace velmora {

struct GivenPath {
  // The PATH as given, or the pieces joined by spaces.
  std::wstring path;
  // Each piece as given, when the shell split path: more than one; else
  // none.
  std::vector<std::wstring> pieces;

  bool Split() const { return !pieces.empty(); }
  // "refused: PATH: it was given without quotes, and the shell split it at
  // its spaces into 'PIECE' and 'PIECE'; give it in quotes: "PATH"".
  std::string RefusedLine() const;
};

// The PATHs in order, the pieces of each split one joined; the library's
// naming (RefusalReason.h) and its longest path tell which it accepts.
std::vector<GivenPath> GivenPaths(const std::vector<std::wstring>& paths);

}  // namespace velmora
