// ExtSet as a host sees it, with the library linked into the test program.
#include <gtest/gtest.h>
#include <velmora.h>

#include <string>
#include <vector>

#include "AllocationFailure.h"
#include "ExpectedCalls.h"
#include "HostRegistryTable.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"

namespace velmora {
namespace {

using Calls = std::vector<std::string>;

// The line the host logs for a shell notification; it shares one list with the registry calls, so
// their order can be compared.
const char kNotification[] = "SHChangeNotify(0x8000000, 0, null, null)";

BOOL Set(const std::u16string& path) { return ExtSet(HostText(path.c_str())); }

class SetRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to succeed before anything else, since the tests expect notifications in the host's call
    // list.
    ASSERT_TRUE(RecordShellNotifications());
    const HostRegistryTable table = RecordingTableWithoutFailures();
    ASSERT_EQ(ExtInit(&table), 1);
  }

  void TearDown() override {
    EXPECT_EQ(host.OpenKeyCount(), 0u) << "a key was left open";
    EXPECT_EQ(host.BadCloses(), 0u) << "a key was closed twice, or never given";
  }

  RecordingHost host;
};

TEST_F(SetRequestTest, AcceptedPathIsRegisteredThenTheShellToldOnce) {
  for (const AcceptedPath& c : kAcceptedPaths) {
    RecordingHost fresh;
    EXPECT_EQ(Set(c.path), 1) << Printable(c.path);
    EXPECT_EQ(fresh.Calls(), RegistrationCalls(c.exeName, c.path, c.folder))
        << Printable(c.path);
  }
}

// Among them paths of 260 units and more, with the name beyond the buffer or
// within it: neither is registered truncated.
TEST_F(SetRequestTest, RefusedPathCallsNothing) {
  for (const std::u16string& path : kRefusedPaths) {
    // One host serves all refused paths, as none may add a call. The message shows the first 40
    // units and the length, since some paths are very long.
    EXPECT_EQ(Set(path), 0)
        << Printable(path.substr(0, 40)) << " (" << path.size() << " units)";
  }
  EXPECT_EQ(ExtSet(nullptr), 0);
  EXPECT_EQ(host.Calls(), Calls{});
}

// ExtInit accepts an incomplete table and answers 1; it is ExtSet that refuses, before its first
// call. The first entry clears the whole table, and the others remove one used function each.
TEST_F(SetRequestTest, TableWithoutAUsedEntryIsNeverCalled) {
  using Blank = void (*)(HostRegistryTable&);
  const Blank blanks[] = {
      [](HostRegistryTable& t) { t = HostRegistryTable{}; },
      [](HostRegistryTable& t) { t.CreateKey = nullptr; },
      [](HostRegistryTable& t) { t.OpenKey = nullptr; },
      [](HostRegistryTable& t) { t.SetValue = nullptr; },
      [](HostRegistryTable& t) { t.QueryValue = nullptr; },
      [](HostRegistryTable& t) { t.CloseKey = nullptr; },
  };
  for (std::size_t i = 0; i < std::size(blanks); ++i) {
    HostRegistryTable table = RecordingHost::Table();
    blanks[i](table);
    ASSERT_EQ(ExtInit(&table), 1);
    EXPECT_EQ(Set(u"C:\\pavex.exe"), 0) << "table " << i;
  }
  EXPECT_EQ(host.Calls(), Calls{});
}

TEST_F(SetRequestTest, ReservedEntriesAreNeverCalledAndMayBeNull) {
  HostRegistryTable table = RecordingHost::Table();
  table.Reserved4 = nullptr;
  table.Reserved5 = nullptr;
  ASSERT_EQ(ExtInit(&table), 1);
  EXPECT_EQ(Set(u"C:\\pavex.exe"), 1);
  EXPECT_EQ(host.Calls(),
            RegistrationCalls("pavex6.exe", u"C:\\pavex.exe", u"C:"));
}

// ExtSet answers 1 for an accepted path whatever the registry says. With each open failing there
// is no key to query, write or close, so two requests leave just two create and open pairs, and
// the notification still follows.
TEST_F(SetRequestTest, EveryEntryFailingStillAnswersOneAndTellsTheShell) {
  for (HostEntry entry :
       {HostEntry::CreateKey, HostEntry::OpenKey, HostEntry::SetValue,
        HostEntry::QueryValue, HostEntry::CloseKey}) {
    host.Fail(entry, RecordingHost::kEveryCall, 5);
  }
  EXPECT_EQ(Set(u"C:\\Tools\\kestrelix.exe"), 1);
  const std::string key =
      "'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\kestrelix.exe'";
  const std::string create = "CreateKey(HKLM, " + key +
                             ", 0, null, 0, 0x20019, null, &null, &cell) -> 5";
  const std::string open = "OpenKey(HKLM, " + key + ", 0, 0x2001b, &null) -> 5";
  EXPECT_EQ(host.Calls(), (Calls{create, open, create, open, kNotification}));
}

// The second call finds the values that the first wrote: it reads each once
// before writing it again, and tells the shell again.
TEST_F(SetRequestTest, EachAcceptedCallRegistersAndNotifiesOnItsOwn) {
  EXPECT_EQ(Set(u"C:\\pavex.exe"), 1);
  EXPECT_EQ(Set(u"C:\\pavex.exe"), 1);
  const std::string key =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";
  Calls expected = RegistrationCalls("pavex6.exe", u"C:\\pavex.exe", u"C:");
  for (const Calls& second :
       {PresentValueCalls(key, "", u"C:\\pavex.exe", 0x1010,
                          "-> 0 type 1 size 26"),
        PresentValueCalls(key, "Path", u"C:", 0x1018, "-> 0 type 1 size 6"),
        Calls{kNotification}}) {
    expected.insert(expected.end(), second.begin(), second.end());
  }
  EXPECT_EQ(host.Calls(), expected);
}

// The second table's own entries: each counts its call, then makes it through
// the recording host, so that a call through the first table, which reaches
// the same host, cannot pass for one through the second.
std::size_t secondTableCalls = 0;

template <auto entry>
struct CountedEntry;
template <typename... Arguments, LSTATUS (RecordingHost::*entry)(Arguments...)>
struct CountedEntry<entry> {
  static LSTATUS WINAPI Call(Arguments... arguments) {
    ++secondTableCalls;
    return (RecordingHost::Active()->*entry)(arguments...);
  }
};

TEST_F(SetRequestTest, SecondInitRedirectsEveryLaterCall) {
  HostRegistryTable table = RecordingHost::Table();
  table.CreateKey = CountedEntry<&RecordingHost::CreateKey>::Call;
  table.OpenKey = CountedEntry<&RecordingHost::OpenKey>::Call;
  table.SetValue = CountedEntry<&RecordingHost::SetValue>::Call;
  table.QueryValue = CountedEntry<&RecordingHost::QueryValue>::Call;
  table.CloseKey = CountedEntry<&RecordingHost::CloseKey>::Call;
  ASSERT_EQ(ExtInit(&table), 1);
  EXPECT_EQ(ExtInit(nullptr), 0);
  EXPECT_EQ(ExtShut(), 1);
  secondTableCalls = 0;
  EXPECT_EQ(Set(u"C:\\pavex.exe"), 1);
  const Calls expected =
      RegistrationCalls("pavex6.exe", u"C:\\pavex.exe", u"C:");
  EXPECT_EQ(host.Calls(), expected);
  // Every logged call but the shell's notification came through the second
  // table.
  EXPECT_EQ(secondTableCalls, expected.size() - 1);
}

// Wherever memory runs out inside ExtSet, it answers 0 and leaves no key open
// and nothing allocated (the leak checker of the native build sees the rest);
// the shell is told exactly when a table call may have written something.
// With the values already present, reading them allocates, so memory also
// runs out after table calls were made.
TEST_F(SetRequestTest, RunningOutOfMemoryAnywhereAnswersZeroAndReleasesAll) {
  const std::u16string path = u"C:\\Program Files\\Pavex\\pavex.exe";
  const std::u16string key =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";
  // Without stored values the old ones are never read, so the second round covers allocations that
  // the first cannot reach.
  for (const bool present : {false, true}) {
    std::size_t failures = 0;
    std::size_t failuresAfterCalls = 0;
    for (std::size_t n = 0;; ++n) {
      SCOPED_TRACE((present ? "values present, allocation " : "allocation ") +
                   std::to_string(n));
      RecordingHost fresh;
      if (present) {
        fresh.PutValue(key, u"", {kRegSz, TextBytes(path)});
        fresh.PutValue(key, u"Path", {kRegSz, TextBytes(path)});
      }
      BOOL result;
      bool failed;
      {
        // The inner block ends the failure before the checks below, which allocate themselves.
        // That is why result and failed are declared outside it.
        AllocationFailure failure(n);
        result = Set(path);
        failed = failure.Happened();
      }
      // No allocation was left to fail, so this is an ordinary run: it must answer 1, and it ends
      // the loop.
      if (!failed) {
        EXPECT_EQ(result, 1);
        break;
      }
      ++failures;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(fresh.OpenKeyCount(), 0u);
      const Calls& calls = fresh.Calls();
      const bool notified = !calls.empty() && calls.back() == kNotification;
      // Works in both directions: a run that made table calls must end with the notification, and
      // one that failed earlier must not notify at all.
      EXPECT_EQ(notified, !calls.empty());
      failuresAfterCalls += !calls.empty();
    }
    EXPECT_GT(failures, 2u);
    if (present) {
      // Guards the test itself: without a failure after a table call, the rule about notifying
      // would have been checked for empty call lists alone.
      EXPECT_GT(failuresAfterCalls, 0u) << "no failure after a table call";
    }
  }
}

}  // namespace
}  // namespace velmora
