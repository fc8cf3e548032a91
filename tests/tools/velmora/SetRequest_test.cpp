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

const char kNotification[] = "SHChangeNotify(0x8000000, 0, null, null)";

BOOL Set(const std::u16string& path) { return ExtSet(HostText(path.c_str())); }

class SetRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  struct Case {
    std::u16string path;
    std::string exeName;
  } cases[] = {
      {u"C:\\Program Files\\Pavex\\pavex.exe", "pavex6.exe"},
      {u"C:\\Tools\\kestrelix.exe", "kestrelix.exe"},
      {u"D:\\kestrelix.exe\\pavex.exe", "pavex6.exe"},
      {u"D:\\kestrelix.exe.d\\run.bat", "kestrelix.exe"},
      {u"pavex.exe", "pavex6.exe"},
      {u"kestrelix.exe", "kestrelix.exe"},
  };
  for (const Case& c : cases) {
    RecordingHost fresh;
    EXPECT_EQ(Set(c.path), 1) << Printable(c.path);
    EXPECT_EQ(fresh.Calls(), RegistrationCalls(c.exeName, c.path))
        << Printable(c.path);
  }
}

TEST_F(SetRequestTest, RefusedPathCallsNothing) {
  const std::u16string cases[] = {
      u"",
      u"C:\\Pavex\\PAVEX.EXE",
      u"C:\\Tools\\Kestrelix.exe",
      u"C:\\Pavex\\pavex6.exe",
      u"C:\\Pavex\\pavex.ex",
      u"C:\\Pavex\\pavex .exe",
      u"C:\\Tools\\kestrelix" + std::u16string(1, u'\0') + u".exe",
  };
  for (const std::u16string& path : cases) {
    EXPECT_EQ(ExtSet(HostText(path.c_str())), 0) << Printable(path);
  }
  EXPECT_EQ(ExtSet(nullptr), 0);
  EXPECT_EQ(host.Calls(), Calls{});
}

TEST_F(SetRequestTest, PathsOf259UnitsFitAndLongerOnesAreRefused) {
  const std::u16string name = u"\\pavex.exe";
  const std::u16string fits = u"C:" + std::u16string(247, u'd') + name;
  ASSERT_EQ(fits.size(), 259u);
  {
    RecordingHost fresh;
    EXPECT_EQ(Set(fits), 1);
    EXPECT_EQ(fresh.Calls(), RegistrationCalls("pavex6.exe", fits));
  }
  // The name lies beyond the buffer, and in the middle of it: neither is
  // registered truncated.
  for (std::size_t length : {260u, 261u, 4000u}) {
    const std::u16string after =
        u"C:" + std::u16string(length - 12, u'd') + name;
    const std::u16string within =
        u"C:" + name + std::u16string(length - 12, u'd');
    EXPECT_EQ(Set(after), 0) << length;
    EXPECT_EQ(Set(within), 0) << length;
  }
  EXPECT_EQ(host.Calls(), Calls{});
}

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
  EXPECT_EQ(host.Calls(), RegistrationCalls("pavex6.exe", u"C:\\pavex.exe"));
}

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

TEST_F(SetRequestTest, EachAcceptedCallRegistersAndNotifiesOnItsOwn) {
  EXPECT_EQ(Set(u"C:\\pavex.exe"), 1);
  EXPECT_EQ(Set(u"C:\\pavex.exe"), 1);
  const std::string probe = "'', null, null, null, null) -> 0";
  std::size_t notifications = 0;
  std::size_t presentProbes = 0;
  for (const std::string& call : host.Calls()) {
    notifications += call == kNotification;
    presentProbes += call.find(probe) != std::string::npos;
  }
  EXPECT_EQ(notifications, 2u);
  EXPECT_EQ(host.Calls().back(), kNotification);
  // The second call finds the values that the first wrote.
  EXPECT_EQ(presentProbes, 1u);
}

TEST_F(SetRequestTest, SecondInitRedirectsEveryLaterCall) {
  RecordingHost second;
  const HostRegistryTable table = RecordingHost::Table();
  ASSERT_EQ(ExtInit(&table), 1);
  EXPECT_EQ(ExtInit(nullptr), 0);
  EXPECT_EQ(ExtShut(), 1);
  EXPECT_EQ(Set(u"C:\\pavex.exe"), 1);
  EXPECT_EQ(second.Calls(), RegistrationCalls("pavex6.exe", u"C:\\pavex.exe"));
}

// Wherever memory runs out inside ExtSet, it answers 0 and leaves no key open
// and nothing allocated (the leak checker of the native build sees the rest);
// the shell is told exactly when a table call may have written something.
TEST_F(SetRequestTest, RunningOutOfMemoryAnywhereAnswersZeroAndReleasesAll) {
  const std::u16string path = u"C:\\Program Files\\Pavex\\pavex.exe";
  std::size_t failures = 0;
  for (std::size_t n = 0;; ++n) {
    RecordingHost fresh;
    BOOL result;
    bool failed;
    {
      AllocationFailure failure(n);
      result = Set(path);
      failed = failure.Happened();
    }
    if (!failed) {
      EXPECT_EQ(result, 1);
      break;
    }
    ++failures;
    EXPECT_EQ(result, 0) << "allocation " << n;
    EXPECT_EQ(fresh.OpenKeyCount(), 0u) << "allocation " << n;
    const Calls& calls = fresh.Calls();
    const bool notified = !calls.empty() && calls.back() == kNotification;
    EXPECT_EQ(notified, calls.size() > 0) << "allocation " << n;
  }
  EXPECT_GT(failures, 2u);
}

}  // namespace
}  // namespace velmora
