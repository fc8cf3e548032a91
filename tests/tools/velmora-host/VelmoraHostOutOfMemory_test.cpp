// velmora-host when memory runs out inside velmora.dll, in a fresh process
// each time: velmora-host --dry-run --dll failing-velmora.dll, which hands
// the real velmora.dll on with every allocation of its ExtSet failing from
// number N on (VELMORA_MALLOC_FAILS_FROM), for each N from the first
// allocation until a run meets no failure. Each failure is the first
// exception that the library's runtime in that process ever meets; each run
// says that memory ran out in velmora.dll and exits with the guide's code for
// a path that the library did not take (4), until the run that registers.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "BesideThisProgram.h"
#include "EnvironmentVariable.h"
#include "ProgramRun.h"

namespace {

const std::wstring kPath = L"C:\\Program Files\\Pavex\\pavex.exe";

TEST(VelmoraHostOutOfMemoryTest, SaysThatMemoryRanOutInAFreshProcess) {
  const std::string outOfMemory =
      "refused: C:\\Program Files\\Pavex\\pavex.exe: memory ran out in "
      "velmora.dll (ExtSet returned 0 for a path that it takes)";
  std::size_t failures = 0;
  bool registered = false;
  for (std::size_t n = 0; n < 64 && !registered; ++n) {
    SCOPED_TRACE("allocations failing from number " + std::to_string(n));
    const EnvironmentVariable failing("VELMORA_MALLOC_FAILS_FROM",
                                      std::to_string(n));
    const ProgramRun run =
        RunProgram(BesideThisProgram(L"velmora-host.exe"),
                   {L"--dry-run", L"--dll",
                    BesideThisProgram(L"failing-velmora.dll"), kPath});
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    registered = run.exitCode == 0;
    if (registered) {
      EXPECT_EQ(lines.front(),
                "registered: C:\\Program Files\\Pavex\\pavex.exe");
      continue;
    }
    ++failures;
    EXPECT_EQ(run.exitCode, 4u);
    EXPECT_EQ(lines.front(), outOfMemory);
  }
  EXPECT_GT(failures, 2u) << "runs in which memory ran out";
  // Some N lies past the call's last allocation: a run that says memory ran
  // out even then says so whatever happened.
  EXPECT_TRUE(registered) << "no run registered the path within 64 runs";
}

}  // namespace
