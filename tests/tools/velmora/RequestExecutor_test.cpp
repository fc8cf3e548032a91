#include "RequestExecutor.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "AllocationFailure.h"
#include "AppPathsPlan.h"
#include "ExpectedCalls.h"
#include "HostRegistryTable.h"
#include "RecordingHost.h"

namespace velmora {
namespace {

using Calls = std::vector<std::string>;
using namespace std::string_view_literals;

const std::u16string kKey = u"SOFTWARE\\Velmora\\Test";
const std::string kKeyText = "SOFTWARE\\Velmora\\Test";
// The host's log puts key paths in single quotes; the expected lines are assembled from this form.
const std::string kK = "'" + kKeyText + "'";

class RequestExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const HostRegistryTable table = RecordingTableWithoutFailures();
    ASSERT_EQ(ExtInit(&table), 1);
  }

  // Runs after each test here, so a test that compares no calls still checks the handling of keys.
  // The limit of one open key holds because the created key is closed before the same path is
  // opened.
  void TearDown() override {
    EXPECT_EQ(host.OpenKeyCount(), 0u) << "a key was left open";
    EXPECT_EQ(host.BadCloses(), 0u) << "a key was closed twice, or never given";
    EXPECT_LE(host.MostKeysOpen(), 1u) << "two keys were open at once";
  }

  void Put(const std::u16string& name, StoredValue value) {
    host.PutValue(kKey, name, std::move(value));
  }

  RecordingHost host;
};

TEST_F(RequestExecutorTest, EmptyListMakesNoHostCall) {
  RegWriteRequestList list;
  ApplyRequestList(list);
  EXPECT_EQ(host.Calls(), Calls{});
}

TEST_F(RequestExecutorTest, MissingValueIsWrittenAfterOneProbe) {
  EXPECT_TRUE(ApplyRequest(RegWriteRequest(kKey, u"C:\\a.exe")));
  EXPECT_EQ(host.Calls(),
            MissingValueCalls(kKeyText, "", u"C:\\a.exe", 0x1000));
  EXPECT_EQ(host.Value(kKey, u""),
            (StoredValue{kRegSz, TextBytes(u"C:\\a.exe")}));
}

// Spelled out call by call: what PresentValueCalls (ExpectedCalls.h) gives the
// other tests.
TEST_F(RequestExecutorTest, PresentValueIsReadOnceThenReplaced) {
  Put(u"Path", {kRegSz, TextBytes(u"old")});
  EXPECT_TRUE(ApplyRequest(RegWriteRequest(kKey, u"Path", u"new")));
  EXPECT_EQ(
      host.Calls(),
      (Calls{
          "CreateKey(HKLM, " + kK +
              ", 0, null, 0, 0x20019, null, &null, &cell) -> 0 key 0x1000",
          "CloseKey(0x1000) -> 0",
          "OpenKey(HKLM, " + kK + ", 0, 0x2001b, &null) -> 0 key 0x1004",
          "QueryValue(0x1004, 'Path', null, null, null, null) -> 0",
          "QueryValue(0x1004, 'Path', null, &1, data, &2048) -> 0 type 1 size "
          "8",
          "SetValue(0x1004, 'Path', 0, 1, 'new', 8) -> 0",
          "CloseKey(0x1004) -> 0",
      }));
}

// Keys are numbered 0x1000, 0x1004, 0x1008 and 0x100c, one per successful create or open, which
// shows that the second request does not reuse a key of the first. The sizes are (18 + 1) * 2 = 38
// bytes for the program path and (8 + 1) * 2 = 18 for its directory.
TEST_F(RequestExecutorTest,
       TwoRequestsForOneKeyEachCreateAndOpenItInListOrder) {
  const std::u16string appPaths =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";
  const std::string key =
      "'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe'";
  RegWriteRequestList list;
  BuildAppPathsPlan(list, u"C:\\Pavex\\pavex.exe");
  ApplyRequestList(list);
  EXPECT_EQ(
      host.Calls(),
      (Calls{
          "CreateKey(HKLM, " + key +
              ", 0, null, 0, 0x20019, null, &null, &cell) -> 0 key 0x1000",
          "CloseKey(0x1000) -> 0",
          "OpenKey(HKLM, " + key + ", 0, 0x2001b, &null) -> 0 key 0x1004",
          "QueryValue(0x1004, '', null, null, null, null) -> 2",
          "SetValue(0x1004, '', 0, 1, 'C:\\Pavex\\pavex.exe', 38) -> 0",
          "CloseKey(0x1004) -> 0",
          "CreateKey(HKLM, " + key +
              ", 0, null, 0, 0x20019, null, &null, &cell) -> 0 key 0x1008",
          "CloseKey(0x1008) -> 0",
          "OpenKey(HKLM, " + key + ", 0, 0x2001b, &null) -> 0 key 0x100c",
          "QueryValue(0x100c, 'Path', null, null, null, null) -> 2",
          "SetValue(0x100c, 'Path', 0, 1, 'C:\\Pavex', 18) -> 0",
          "CloseKey(0x100c) -> 0",
      }));
  EXPECT_EQ(host.Value(appPaths, u""),
            (StoredValue{kRegSz, TextBytes(u"C:\\Pavex\\pavex.exe")}));
  EXPECT_EQ(host.Value(appPaths, u"Path"),
            (StoredValue{kRegSz, TextBytes(u"C:\\Pavex")}));
}

TEST_F(RequestExecutorTest, FailedOpenClosesNothingAndTheNextRequestIsApplied) {
  host.Fail(HostEntry::OpenKey, 0, 5);
  RegWriteRequestList list;
  list.Append(std::make_unique<RegWriteRequest>(kKey, u"first"));
  list.Append(std::make_unique<RegWriteRequest>(kKey, u"Path", u"second"));
  ApplyRequestList(list);
  Calls expected = {
      "CreateKey(HKLM, " + kK +
          ", 0, null, 0, 0x20019, null, &null, &cell) -> 0 key 0x1000",
      "CloseKey(0x1000) -> 0",
      "OpenKey(HKLM, " + kK + ", 0, 0x2001b, &null) -> 5",
  };
  // The failed open used up no key number, so the second request starts at 0x1004. No CloseKey
  // follows the failure, as there is no key to close.
  const Calls second = MissingValueCalls(kKeyText, "Path", u"second", 0x1004);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(host.Calls(), expected);
  EXPECT_FALSE(host.Value(kKey, u"").has_value());
}

TEST_F(RequestExecutorTest, FailedCreateStillWritesTheValueOfAnExistingKey) {
  // With CreateKey failing, the key has to exist already, or the open that follows would find
  // nothing.
  Put(u"other", {kRegSz, TextBytes(u"x")});
  host.Fail(HostEntry::CreateKey, 0, 5);
  EXPECT_TRUE(ApplyRequest(RegWriteRequest(kKey, u"C:\\a.exe")));
  // MissingValueCalls gives its number to the created key and the next one to the opened key. Here
  // the create yields no key, so the open gets 0x1000; starting from 0x0ffc makes 0x0ffc + 4 come
  // out right. The create line is then replaced by its failure, and the close of the created key
  // is removed.
  Calls expected = MissingValueCalls(kKeyText, "", u"C:\\a.exe", 0x0ffc);
  expected[0] = "CreateKey(HKLM, " + kK +
                ", 0, null, 0, 0x20019, null, &null, &cell) -> 5";
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(host.Calls(), expected);
}

// The host writes 0xbad0 into the key cell although it reports error 5. The status decides, not
// the cell: a non-null key left by a failed call must be forgotten, or the destructor would close
// it.
TEST_F(RequestExecutorTest, KeyLeftByAFailedCreateOrOpenIsNeverClosed) {
  host.FailWritingKey(HostEntry::CreateKey, 0, 5);
  host.FailWritingKey(HostEntry::OpenKey, 0, 5);
  EXPECT_FALSE(ApplyRequest(RegWriteRequest(kKey, u"C:\\a.exe")));
  EXPECT_EQ(
      host.Calls(),
      (Calls{
          "CreateKey(HKLM, " + kK +
              ", 0, null, 0, 0x20019, null, &null, &cell) -> 5 key 0xbad0",
          "OpenKey(HKLM, " + kK + ", 0, 0x2001b, &null) -> 5 key 0xbad0",
      }));
}

// The opposite case: status 0 with a null key. A null key counts as no key, so it is neither used
// nor closed, and the request answers false.
TEST_F(RequestExecutorTest, NullKeyFromASuccessfulOpenEndsTheRequest) {
  host.SucceedWithNullKey(HostEntry::CreateKey, 0);
  host.SucceedWithNullKey(HostEntry::OpenKey, 0);
  EXPECT_FALSE(ApplyRequest(RegWriteRequest(kKey, u"C:\\a.exe")));
  EXPECT_EQ(host.Calls(),
            (Calls{
                "CreateKey(HKLM, " + kK +
                    ", 0, null, 0, 0x20019, null, &null, &cell) -> 0",
                "OpenKey(HKLM, " + kK + ", 0, 0x2001b, &null) -> 0",
            }));
}

TEST_F(RequestExecutorTest, FailedWriteIsReportedAndTheKeyStillClosed) {
  host.Fail(HostEntry::SetValue, 0, 5);
  RegWriteRequestList list;
  list.Append(std::make_unique<RegWriteRequest>(kKey, u"first"));
  list.Append(std::make_unique<RegWriteRequest>(kKey, u"Path", u"second"));
  EXPECT_FALSE(ApplyRequest(*list.All().front()));
  Calls expected = MissingValueCalls(kKeyText, "", u"first", 0x1000);
  expected[4] = "SetValue(0x1004, '', 0, 1, 'first', 12) -> 5";
  EXPECT_EQ(host.Calls(), expected);
  host.ClearCalls();
  EXPECT_TRUE(ApplyRequest(*list.All().back()));
  EXPECT_EQ(host.Calls(),
            MissingValueCalls(kKeyText, "Path", u"second", 0x1008));
  EXPECT_EQ(host.Value(kKey, u"Path"),
            (StoredValue{kRegSz, TextBytes(u"second")}));
}

TEST_F(RequestExecutorTest, PresentValueThatCannotBeReadIsReplacedAllTheSame) {
  struct Case {
    const char* what;
    StoredValue present;
    std::string read;
  } cases[] = {
      {"a REG_DWORD", {kRegDword, {1, 0, 0, 0}}, "-> 0 type 4 size 4"},
      {"a string over 2048 bytes",
       {kRegSz, TextBytes(std::u16string(1500, u'x'))},
       "-> 234"},
      {"a REG_MULTI_SZ", {7, TextBytes(u"a\0b\0"sv)}, "-> 0 type 7 size 10"},
  };
  std::uintptr_t created = 0x1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(u"v", c.present);
    host.ClearCalls();
    EXPECT_TRUE(ApplyRequest(RegWriteRequest(kKey, u"v", u"text")));
    EXPECT_EQ(host.Calls(),
              PresentValueCalls(kKeyText, "v", u"text", created, c.read));
    created += 8;
    EXPECT_EQ(host.Value(kKey, u"v"),
              (StoredValue{kRegSz, TextBytes(u"text")}));
  }
}

// WriteValue opens the key but never creates it, so another value is stored first to make the key
// exist. With the flag false the text argument is not used and the number is written. "a string"
// takes 18 bytes and does not fit the 4-byte read, hence 234, and it is replaced anyway.
TEST_F(RequestExecutorTest, DwordValueIsWrittenAsFourBytesAndReplacesAString) {
  Put(u"other", {kRegSz, TextBytes(u"x")});
  EXPECT_TRUE(WriteValue(kKey, u"Count", false, u"ignored", 42));
  Put(u"Count", {kRegSz, TextBytes(u"a string")});
  EXPECT_TRUE(WriteValue(kKey, u"Count", false, u"", 7));
  EXPECT_EQ(host.Calls(),
            (Calls{
                "OpenKey(HKLM, " + kK + ", 0, 0x2001b, &null) -> 0 key 0x1000",
                "QueryValue(0x1000, 'Count', null, null, null, null) -> 2",
                "SetValue(0x1000, 'Count', 0, 4, &42, 4) -> 0",
                "CloseKey(0x1000) -> 0",
                "OpenKey(HKLM, " + kK + ", 0, 0x2001b, &null) -> 0 key 0x1004",
                "QueryValue(0x1004, 'Count', null, null, null, null) -> 0",
                "QueryValue(0x1004, 'Count', null, &4, data, &4) -> 234",
                "SetValue(0x1004, 'Count', 0, 4, &7, 4) -> 0",
                "CloseKey(0x1004) -> 0",
            }));
  EXPECT_EQ(host.Value(kKey, u"Count"), (StoredValue{kRegDword, {7, 0, 0, 0}}));
}

TEST_F(RequestExecutorTest, StringRequestReplacesADword) {
  Put(u"Count", {kRegDword, {9, 0, 0, 0}});
  EXPECT_TRUE(ApplyRequest(RegWriteRequest(kKey, u"Count", u"")));
  EXPECT_EQ(host.Value(kKey, u"Count"), (StoredValue{kRegSz, TextBytes(u"")}));
}

// Wherever memory runs out, the exception leaves the executor, and the key
// held at that moment is closed on the way out (checked by TearDown).
TEST_F(RequestExecutorTest, RunningOutOfMemoryAnywhereClosesTheHeldKey) {
  RegWriteRequestList list;
  BuildAppPathsPlan(list, u"C:\\Velmora\\pavex.exe");
  const std::u16string& key = list.All().front()->keyPath;
  // The old values are long enough that reading them has to allocate, so memory can also run out
  // while a key is open.
  host.PutValue(key, u"", {kRegSz, TextBytes(std::u16string(100, u'o'))});
  host.PutValue(key, u"Path", {kRegSz, TextBytes(std::u16string(100, u'p'))});
  std::size_t failures = 0;
  // Each round lets a later allocation fail, counting from 0. Once n lies past the last
  // allocation, nothing fails, the list is applied in full and the loop ends.
  for (std::size_t n = 0;; ++n) {
    host.ClearCalls();
    AllocationFailure failure(n);
    try {
      ApplyRequestList(list);
    } catch (const std::bad_alloc&) {
      ++failures;
    }
    if (!failure.Happened()) {
      break;
    }
    // TearDown checks this too, but here the message names the allocation that left a key open.
    EXPECT_EQ(host.OpenKeyCount(), 0u) << "allocation " << n;
  }
  // Shows that bad_alloc really reached the caller; an executor that swallowed it would leave this
  // count at zero.
  EXPECT_GT(failures, 0u);
}

}  // namespace
}  // namespace velmora
