// The floor makes ExtSet's host calls, with the same arguments, in the same
// order, for every case that the benchmarks measure: the two are compared on
// equal terms.
#include "StraightLineSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "HostCallText.h"
#include "HostRegistryTable.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"

namespace velmora {
namespace {

const std::u16string kPavexKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";

struct Outcome {
  BOOL result;
  std::vector<std::string> calls;
  RegistryKeys registry;
};

// One call on a host of its own, the case's values put in first.
template <typename Set>
Outcome RunOn(const BenchCase& c, Set set) {
  RecordingHost host;
  if (c.valuesPresent) {
    host.PutValue(kPavexKey, u"", {kRegSz, TextBytes(u"C:\\Old\\pavex.exe")});
    host.PutValue(kPavexKey, u"Path", {kRegSz, TextBytes(u"C:\\Old")});
  }
  const BOOL result = set(HostText(c.path.c_str()));
  return {result, host.Calls(), host.Keys()};
}

TEST(StraightLineSetTest, MakesExtSetsHostCallsInEveryMeasuredCase) {
  ASSERT_TRUE(RecordShellNotifications());
  const HostRegistryTable table = RecordingHost::Table();
  ASSERT_EQ(ExtInit(&table), 1);
  for (const BenchCase& c : kBenchCases) {
    SCOPED_TRACE(c.name);
    const Outcome library = RunOn(c, [](LPCWSTR path) { return ExtSet(path); });
    const Outcome floor = RunOn(
        c, [&table](LPCWSTR path) { return StraightLineSet(table, path); });
    EXPECT_EQ(floor.result, library.result);
    EXPECT_EQ(floor.calls, library.calls);
    EXPECT_EQ(floor.registry, library.registry);
    // A measured case does what its name says.
    const bool refused = c.path == kRefusedPath;
    EXPECT_EQ(library.result, refused ? 0 : 1);
    EXPECT_EQ(library.calls.empty(), refused);
    const std::size_t reads = static_cast<std::size_t>(std::count_if(
        library.calls.begin(), library.calls.end(), [](const auto& call) {
          return call.find(", &1, data, &2048)") != std::string::npos;
        }));
    EXPECT_EQ(reads, c.valuesPresent ? 2u : 0u);
  }
}

}  // namespace
}  // namespace velmora
