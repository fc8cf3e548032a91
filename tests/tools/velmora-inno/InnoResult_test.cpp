// The entries' answer to an outcome that they, which link the library in,
// never meet: a library that refuses the host table.
#include "InnoResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingHost.h"
#include "RefusingLibrary.h"

namespace velmora {
namespace {

TEST(InnoResultTest, ALibraryThatRefusesTheHostTableAnswersFour) {
  const RecordingHost host;
  const RegistrationSettings settings = RefusingLibrarySettings();
  const Outcome outcome = Register(settings, L"C:\\Tools\\pavex.exe");
  EXPECT_EQ(InnoResultOf(outcome.result), 4);
  EXPECT_EQ(host.Calls(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora
