// velmora-host's failure bookkeeping as the library drives it: the forwarding
// table of a dry run, over the recording host, with failures scripted into the
// recording host's answers. Whatever a case scripts, a path counts as written
// exactly when both of its values are in the in-memory registry afterwards.
#include "CallFailures.h"

#include <gtest/gtest.h>
#include <velmora.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "AllocationFailure.h"
#include "ForwardingTable.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"
#include "SystemMessage.h"

namespace velmora {

// How a failure shows in a test's failure message.
void PrintTo(const FailedCall& failure, std::ostream* out) {
  *out << FailureText(failure)
       << (failure.writeFollowed ? ", write followed" : "");
}

namespace {

const std::u16string kKeyPath =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";
const std::wstring kKey =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    L"Paths\\pavex6.exe";
const std::u16string kPath = u"C:\\Tools\\pavex.exe";
constexpr LSTATUS kNotFound = ERROR_FILE_NOT_FOUND;
constexpr LSTATUS kDenied = ERROR_ACCESS_DENIED;

// Registers kPath through a dry run's table over the active recording host,
// noting failures in failures.
void Register(CallFailures& failures) {
  const HostRegistryTable table =
      ForwardingTable({RecordingHost::Table(), 0, false, false, &failures});
  ASSERT_EQ(ExtInit(&table), 1);
  failures.Clear();
  ASSERT_EQ(ExtSet(reinterpret_cast<LPCWSTR>(kPath.c_str())), 1);
}

class CallFailuresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(RecordShellNotifications()); }

  CallFailures failures;
};

TEST_F(CallFailuresTest, OnlyFailuresThatLeftAValueUnwrittenCount) {
  struct Case {
    const char* what;
    std::function<void(RecordingHost&)> prepare;
    std::vector<FailedCall> notWritten;
  };
  const auto present = [](RecordingHost& host) {
    host.PutValue(kKeyPath, u"", {REG_SZ, TextBytes(u"C:\\Old\\pavex.exe")});
    host.PutValue(kKeyPath, u"Path", {REG_SZ, TextBytes(u"C:\\Old")});
  };
  const Case cases[] = {
      {"a fresh registration: the probes find no value",
       [](RecordingHost&) {},
       {}},
      {"SetValue of Path refused",
       [](RecordingHost& host) { host.Fail(HostEntry::SetValue, 1, kDenied); },
       {{HostEntry::SetValue, L"Path", kDenied, false}}},
      {"SetValue of the default value fails with a code of no system text",
       [](RecordingHost& host) {
         host.Fail(HostEntry::SetValue, 0, 0x20000001);
       },
       {{HostEntry::SetValue, L"", 0x20000001, false}}},
      {"OpenKey refused for the default value",
       [](RecordingHost& host) { host.Fail(HostEntry::OpenKey, 0, kDenied); },
       {{HostEntry::OpenKey, kKey, kDenied, false}}},
      {"OpenKey fails and leaves a stray key",
       [](RecordingHost& host) {
         host.FailWritingKey(HostEntry::OpenKey, 1, kNotFound);
       },
       {{HostEntry::OpenKey, kKey, kNotFound, false}}},
      {"CreateKey refused, no key: the OpenKeys fail too, each shown once",
       [](RecordingHost& host) {
         host.Fail(HostEntry::CreateKey, RecordingHost::kEveryCall, kDenied);
       },
       {{HostEntry::CreateKey, kKey, kDenied, false},
        {HostEntry::OpenKey, kKey, kNotFound, false}}},
      {"CreateKey refused, the key there already",
       [&](RecordingHost& host) {
         present(host);
         host.Fail(HostEntry::CreateKey, RecordingHost::kEveryCall, kDenied);
       },
       {}},
      {"the second CreateKey fails after the first made the key",
       [](RecordingHost& host) { host.Fail(HostEntry::CreateKey, 1, kDenied); },
       {}},
      {"the read of a present value fails",
       [&](RecordingHost& host) {
         present(host);
         host.Fail(HostEntry::QueryValue, 1, ERROR_MORE_DATA);
       },
       {}},
      {"every CloseKey fails",
       [](RecordingHost& host) {
         host.Fail(HostEntry::CloseKey, RecordingHost::kEveryCall,
                   ERROR_INVALID_HANDLE);
       },
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    RecordingHost host;
    test.prepare(host);
    Register(failures);
    const std::vector<FailedCall> notWritten = failures.NotWritten();
    EXPECT_EQ(notWritten, test.notWritten);
    const bool written =
        host.Value(kKeyPath, u"") == StoredValue{REG_SZ, TextBytes(kPath)} &&
        host.Value(kKeyPath, u"Path") ==
            StoredValue{REG_SZ, TextBytes(u"C:\\Tools")};
    EXPECT_EQ(notWritten.empty(), written);
  }
}

TEST_F(CallFailuresTest, KeepsEveryFailedCallInOrderUntilCleared) {
  RecordingHost host;
  host.Fail(HostEntry::CloseKey, 0, ERROR_INVALID_HANDLE);
  Register(failures);
  const std::vector<FailedCall> expected = {
      {HostEntry::CloseKey, L"", ERROR_INVALID_HANDLE, true},
      {HostEntry::QueryValue, L"", kNotFound, true},
      {HostEntry::QueryValue, L"Path", kNotFound, true},
  };
  EXPECT_EQ(failures.All(), expected);
  failures.Clear();
  EXPECT_TRUE(failures.All().empty());
}

// Memory may run out at any allocation, in the library, the in-memory registry
// or the entries' bookkeeping: no entry throws into the library, so no key is
// closed twice, and a path that the failures count as written is in the
// in-memory registry. (A key that the in-memory registry made before memory
// ran out for its log stays open there: the library was told that the call
// failed.)
TEST_F(CallFailuresTest, OutOfMemoryAnywhereNoKeyIsClosedTwice) {
  for (std::size_t n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    RecordingHost host;
    const HostRegistryTable table =
        ForwardingTable({RecordingHost::Table(), 0, false, false, &failures});
    ASSERT_EQ(ExtInit(&table), 1);
    failures.Clear();
    BOOL accepted;
    bool failed;
    {
      AllocationFailure failure(n);
      accepted = ExtSet(reinterpret_cast<LPCWSTR>(kPath.c_str()));
      failed = failure.Happened();
    }
    EXPECT_EQ(host.BadCloses(), 0u) << "CloseKey calls for keys not open";
    const bool countedWritten = accepted == 1 &&
                                failures.NotWritten().empty() &&
                                !failures.Incomplete();
    if (countedWritten) {
      EXPECT_TRUE(host.Value(kKeyPath, u"").has_value());
      EXPECT_TRUE(host.Value(kKeyPath, u"Path").has_value());
    }
    if (!failed) {
      EXPECT_TRUE(countedWritten);
      break;
    }
  }
}

TEST_F(CallFailuresTest, FailureTextNamesTheCallTheValueOrKeyAndTheReason) {
  struct Case {
    FailedCall failure;
    std::string text;
  };
  const std::string denied = SystemMessage(kDenied);
  const Case cases[] = {
      {{HostEntry::SetValue, L"Path", kDenied, false},
       "SetValue 'Path' failed: " + denied},
      {{HostEntry::SetValue, L"", kDenied, false},
       "SetValue '' (the default value) failed: " + denied},
      {{HostEntry::OpenKey, kKey, kDenied, false},
       "OpenKey '" + std::string(kKey.begin(), kKey.end()) +
           "' failed: " + denied},
      {{HostEntry::CreateKey, L"HKEY_CURRENT_USER\\x", kNotFound, false},
       "CreateKey 'HKEY_CURRENT_USER\\x' failed: " + SystemMessage(kNotFound)},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(FailureText(test.failure), test.text);
  }
}

}  // namespace
}  // namespace velmora
