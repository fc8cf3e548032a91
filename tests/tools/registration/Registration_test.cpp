// Registering through the library, over the recording host's registry. The
// read-back that ends a registration: a registration is registered only when
// its key holds every value that it wrote, so that one whose key another
// registration of the same name wrote in between (two installers at once) is
// not written; the other registration is a write made into the registry right
// after one of this one's. And what the library's answers alone cannot show:
// a library that refuses the host table, and memory that runs out while the
// registry's answers are noted. And, on the real registry, another process
// that removes the key between the registration's writes.
#include "Registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "AllocationFailure.h"
#include "AppPathsKeys.h"
#include "RecordingHost.h"
#include "RefusingLibrary.h"
#include "ShellNotifications.h"
#include "StandardStream.h"
#include "SystemMessage.h"

namespace velmora {
namespace {

const std::u16string kKeyPath =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";
const std::string kKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\pavex6.exe";
const std::wstring kPath = L"C:\\Tools\\pavex.exe";
const std::string kNotWritten = "not written: C:\\Tools\\pavex.exe: ";

// The other registration's write: its own data for one of the values, made
// right after this registration wrote that value.
struct OtherWrite {
  std::u16string valueName;
  std::u16string data;
  DWORD type = REG_SZ;
};
std::optional<OtherWrite> otherWrite;

LSTATUS WINAPI SetValueAndOtherWrite(HKEY key, LPCWSTR valueName,
                                     DWORD reserved, DWORD type,
                                     const BYTE* data, DWORD size) {
  const LSTATUS status = RecordingHost::Table().SetValue(
      key, valueName, reserved, type, data, size);
  if (otherWrite &&
      otherWrite->valueName == reinterpret_cast<const char16_t*>(valueName)) {
    RecordingHost::Active()->PutValue(
        kKeyPath, otherWrite->valueName,
        {otherWrite->type, TextBytes(otherWrite->data)});
  }
  return status;
}

TEST(RegistrationTest, RegisteredOnlyWhenTheKeyHoldsEveryValueItWrote) {
  ASSERT_TRUE(RecordShellNotifications());
  HostRegistryTable registry = RecordingHost::Table();
  registry.SetValue = SetValueAndOtherWrite;
  const struct {
    const char* what;
    std::optional<OtherWrite> other;
    Outcome::Result result;
    std::vector<std::string> lines;
  } cases[] = {
      {"no other write",
       std::nullopt,
       Outcome::Result::Registered,
       {"registered: C:\\Tools\\pavex.exe"}},
      {"another path's Path written after this one's",
       OtherWrite{u"Path", u"C:\\Other"},
       Outcome::Result::NotWritten,
       {"not written: C:\\Tools\\pavex.exe: the value Path of " + kKey +
        " does not hold 'C:\\Tools' when read back"}},
      {"another path written as default value after this one",
       OtherWrite{u"", u"C:\\Other\\pavex.exe"},
       Outcome::Result::NotWritten,
       {kNotWritten + kKey + " does not hold it when read back"}},
      // The same text as another type is no registration that velmora
      // writes: removal would leave it alone.
      {"the same path written as REG_EXPAND_SZ after this one",
       OtherWrite{u"", u"C:\\Tools\\pavex.exe", REG_EXPAND_SZ},
       Outcome::Result::NotWritten,
       {kNotWritten + kKey + " does not hold it when read back"}},
      {"the same folder written as REG_EXPAND_SZ Path after this one",
       OtherWrite{u"Path", u"C:\\Tools", REG_EXPAND_SZ},
       Outcome::Result::NotWritten,
       {kNotWritten + "the value Path of " + kKey +
        " does not hold 'C:\\Tools' when read back"}},
      // A value that begins with the path never passes for it, whatever
      // follows: more text, or a NUL and more.
      {"a longer default value written after this one",
       OtherWrite{u"", u"C:\\Tools\\pavex.exex"},
       Outcome::Result::NotWritten,
       {kNotWritten + kKey + " does not hold it when read back"}},
      {"the path, a NUL and more written after this one",
       OtherWrite{u"",
                  u"C:\\Tools\\pavex.exe" + std::u16string(1, u'\0') + u"x"},
       Outcome::Result::NotWritten,
       {kNotWritten + kKey + " does not hold it when read back"}},
      {"the path and a second NUL written after this one",
       OtherWrite{u"", u"C:\\Tools\\pavex.exe" + std::u16string(1, u'\0')},
       Outcome::Result::NotWritten,
       {kNotWritten + kKey + " does not hold it when read back"}},
      {"the folder and a backslash written as Path after this one",
       OtherWrite{u"Path", u"C:\\Tools\\"},
       Outcome::Result::NotWritten,
       {kNotWritten + "the value Path of " + kKey +
        " does not hold 'C:\\Tools' when read back"}},
      {"a default value longer than the read-back makes room for",
       OtherWrite{u"", u"C:\\Tools\\pavex.exe" + std::u16string(300, u'x')},
       Outcome::Result::NotWritten,
       {kNotWritten + kKey +
        " cannot be read back: QueryValue '' (the default value) failed: " +
        SystemMessage(ERROR_MORE_DATA)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host;
    otherWrite = c.other;
    RegistrationSettings settings;
    settings.registry = registry;
    const Outcome outcome = Register(settings, kPath);
    otherWrite.reset();
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.lines, c.lines);
    EXPECT_EQ(host.OpenKeyCount(), 0u);
  }
}

// The longest path the library takes, and a value one code unit longer,
// which fits the read-back's room with its NUL: it is read whole, and does not
// pass for the path.
TEST(RegistrationTest, TheLongestPathIsNotHeldByAValueOneUnitLonger) {
  ASSERT_TRUE(RecordShellNotifications());
  const std::wstring longest =
      L"C:\\" + std::wstring(246, L'd') + L"\\pavex.exe";
  ASSERT_EQ(longest.size(), kLongestPath);
  HostRegistryTable registry = RecordingHost::Table();
  registry.SetValue = SetValueAndOtherWrite;
  RecordingHost host;
  otherWrite =
      OtherWrite{u"", std::u16string(longest.begin(), longest.end()) + u"x"};
  RegistrationSettings settings;
  settings.registry = registry;
  const Outcome outcome = Register(settings, longest);
  otherWrite.reset();
  EXPECT_EQ(outcome.result, Outcome::Result::NotWritten);
  EXPECT_EQ(outcome.lines, std::vector<std::string>{
                               "not written: " + Utf8(longest) + ": " + kKey +
                               " does not hold it when read back"});
}

// The read-back's own read refused or answered ERROR_MORE_DATA, after every
// call of the library succeeded: the value cannot be said to be there. The
// library probes each value once (QueryValue calls 0 and 1); the read-back
// reads the default value, then Path (calls 2 and 3).
TEST(RegistrationTest, AReadBackThatFailsIsNotWritten) {
  ASSERT_TRUE(RecordShellNotifications());
  const struct {
    const char* what;
    std::size_t read;
    LSTATUS result;
    std::string line;
    std::vector<std::string> deniedKeys;
  } cases[] = {
      {"the default value's read refused",
       2,
       ERROR_ACCESS_DENIED,
       kNotWritten + kKey +
           " cannot be read back: QueryValue '' (the default value) failed: " +
           SystemMessage(ERROR_ACCESS_DENIED),
       {kKey}},
      {"Path's read answering ERROR_MORE_DATA",
       3,
       ERROR_MORE_DATA,
       kNotWritten + "the value Path of " + kKey +
           " cannot be read back: QueryValue 'Path' failed: " +
           SystemMessage(ERROR_MORE_DATA),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host;
    host.Fail(HostEntry::QueryValue, c.read, c.result);
    RegistrationSettings settings;
    settings.registry = RecordingHost::Table();
    const Outcome outcome = Register(settings, kPath);
    EXPECT_EQ(outcome.result, Outcome::Result::NotWritten);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(outcome.denied, !c.deniedKeys.empty());
    EXPECT_EQ(outcome.deniedKeys, c.deniedKeys);
    EXPECT_EQ(host.OpenKeyCount(), 0u);
    EXPECT_EQ(host.BadCloses(), 0u);
  }
}

TEST(RegistrationTest, ALibraryThatRefusesTheHostTableIsAskedForNoPath) {
  ASSERT_TRUE(RecordShellNotifications());
  const RecordingHost host;
  const RegistrationSettings settings = RefusingLibrarySettings();
  const Outcome outcome = Register(settings, kPath);
  EXPECT_EQ(outcome.result, Outcome::Result::TableRefused);
  EXPECT_EQ(outcome.lines,
            std::vector<std::string>{
                "not passed on: C:\\Tools\\pavex.exe: velmora.dll refused the "
                "host table (ExtInit returned 0)"});
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_EQ(refusingLibrarySets, 0u);
  EXPECT_EQ(host.Calls(), std::vector<std::string>{});
}

// Wherever memory runs out in a registration, Register throws, or, when it
// ran out only while an answer of the registry was noted, answers not
// written: a failure may have gone unnoted, so a value may be missing. It
// never says registered then.
TEST(RegistrationTest, MemoryRunningOutWhileNotingAnAnswerIsNotWritten) {
  ASSERT_TRUE(RecordShellNotifications());
  const std::string line =
      kNotWritten +
      "memory ran out while noting the registry's answers, so a value may be "
      "missing";
  RegistrationSettings settings;
  settings.registry = RecordingTableWithoutFailures();
  std::size_t unnoted = 0;
  for (std::size_t n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    RecordingHost host;
    std::optional<Outcome> outcome;
    bool failed;
    {
      AllocationFailure failure(n);
      try {
        outcome.emplace(Register(settings, kPath));
      } catch (const std::bad_alloc&) {
      }
      failed = failure.Happened();
    }
    EXPECT_EQ(host.OpenKeyCount(), 0u);
    if (!failed) {
      ASSERT_TRUE(outcome.has_value());
      EXPECT_EQ(outcome->result, Outcome::Result::Registered);
      break;
    }
    if (!outcome) {
      continue;
    }
    ++unnoted;
    EXPECT_EQ(outcome->result, Outcome::Result::NotWritten);
    EXPECT_NE(std::find(outcome->lines.begin(), outcome->lines.end(), line),
              outcome->lines.end());
  }
  EXPECT_GT(unnoted, 0u) << "no allocation failed while an answer was noted";
}

// Another process removes the key while a registration writes it, on the
// real registry: just before the default value's write, or just after it. The
// library's next write makes the key again with Path alone; the registration
// is not written, says why, and its removal takes what is left, so that no
// key stays that no removal takes.
bool removedBefore = true;  // else after the default value's write

LSTATUS WINAPI SetValueWhileTheKeyIsRemoved(HKEY key, LPCWSTR valueName,
                                            DWORD reserved, DWORD type,
                                            const BYTE* data, DWORD size) {
  const auto remove = [] {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                   reinterpret_cast<LPCWSTR>(kKeyPath.c_str()));
  };
  const bool defaultValue = std::wstring(valueName).empty();
  if (defaultValue && removedBefore) {
    remove();
  }
  const LSTATUS status =
      RegSetValueExW(key, valueName, reserved, type, data, size);
  if (defaultValue && !removedBefore) {
    remove();
  }
  return status;
}

TEST(RegistrationTest, AKeyRemovedBetweenTheWritesIsLeftForItsRemoval) {
  HostRegistryTable registry = RealRegistry();
  registry.SetValue = SetValueWhileTheKeyIsRemoved;
  const std::wstring keyPath(kKeyPath.begin(), kKeyPath.end());
  const struct {
    const char* what;
    bool before;  // the key removed before the default value's write, or
                  // after it
    std::vector<std::string> lines;
  } cases[] = {
      {"removed before the default value's write",
       true,
       {"not written: C:\\Tools\\pavex.exe: SetValue '' (the default value) "
        "failed: " +
        SystemMessage(ERROR_KEY_DELETED)}},
      {"removed after the default value's write",
       false,
       {"not written: C:\\Tools\\pavex.exe: " + kKey +
        " holds no default value when read back: another process removed the "
        "key between velmora's writes, and the next write made it again; "
        "register the path again, or remove it, which takes what is left"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
    removedBefore = c.before;
    RegistrationSettings settings;
    settings.registry = registry;
    const Outcome outcome = Register(settings, kPath);
    EXPECT_EQ(outcome.result, Outcome::Result::NotWritten);
    EXPECT_EQ(outcome.lines, c.lines);
    EXPECT_EQ(AppPathsStoredValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""),
              std::nullopt);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path"),
              L"C:\\Tools");

    const Outcome removal = Unregister(RegistrationSettings{}, kPath);
    EXPECT_EQ(removal.result, Outcome::Result::Unregistered);
    EXPECT_EQ(removal.lines,
              std::vector<std::string>{"unregistered: C:\\Tools\\pavex.exe"});
    EXPECT_FALSE(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
  }
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
}

}  // namespace
}  // namespace velmora
