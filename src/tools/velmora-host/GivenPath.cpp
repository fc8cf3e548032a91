#include "GivenPath.h"

#include "PathForm.h"
#include "RefusalReason.h"
#include "Registration.h"
#include "StandardStream.h"

namespace velmora {
namespace {

bool Accepted(const std::wstring& path) {
  return path.size() <= kLongestPath && HoldsAName(path);
}

}  // namespace

std::string GivenPath::RefusedLine() const {
  std::string split;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    split += (i == 0                   ? ""
              : i + 1 == pieces.size() ? " and "
                                       : ", ") +
             ("'" + Utf8(pieces[i]) + "'");
  }
  return "refused: " + Utf8(path) +
         ": it was given without quotes, and the shell split it at its "
         "spaces into " +
         split + "; give it in quotes: \"" + Utf8(path) + "\"";
}

std::vector<GivenPath> GivenPaths(const std::vector<std::wstring>& paths) {
  std::vector<GivenPath> given;
  for (std::size_t first = 0; first < paths.size(); ++first) {
    GivenPath path{paths[first], {}};
    if (!Accepted(paths[first])) {
      std::wstring joined = paths[first];
      for (std::size_t next = first + 1;
           next < paths.size() &&
           FormOf(paths[next]).kind != PathForm::Kind::Full;
           ++next) {
        joined += L" " + paths[next];
        if (Accepted(joined)) {
          path = {joined,
                  std::vector<std::wstring>(
                      paths.begin() + static_cast<std::ptrdiff_t>(first),
                      paths.begin() + static_cast<std::ptrdiff_t>(next) + 1)};
          first = next;
          break;
        }
      }
    }
    given.push_back(std::move(path));
  }
  return given;
}

}  // namespace velmora
