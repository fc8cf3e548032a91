// The plug-in's answer to an outcome that its entries, which link the library
// in, never meet: a library that refuses the host table.
#include "PluginAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingHost.h"
#include "RefusingLibrary.h"

namespace velmora {
namespace {

TEST(PluginAnswerTest, ALibraryThatRefusesTheHostTableSetsTheErrorFlag) {
  const RecordingHost host;
  const RegistrationSettings settings = RefusingLibrarySettings();
  const PluginAnswer answer =
      RegisterAnswer(Register(settings, L"C:\\Tools\\pavex.exe"), settings);
  EXPECT_FALSE(answer.result);
  EXPECT_TRUE(answer.error);
  EXPECT_EQ(answer.lines,
            std::vector<std::string>{
                "not passed on: C:\\Tools\\pavex.exe: velmora.dll refused the "
                "host table (ExtInit returned 0)"});
  EXPECT_EQ(refusingLibrarySets, 0u);
  EXPECT_EQ(host.Calls(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora
