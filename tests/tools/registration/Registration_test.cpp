// The read-back that ends a registration, over the recording host's registry:
// a registration is registered only when its key holds every value that it
// wrote, so that one whose key another registration of the same name wrote
// in between (two installers at once) is not written. The other registration
// is a write made into the registry right after one of this one's.
#include "Registration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"
#include "SystemMessage.h"

namespace velmora {
namespace {

const std::u16string kKeyPath =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";
const std::string kKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\pavex6.exe";
const std::wstring kPath = L"C:\\Tools\\pavex.exe";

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
       {"not written: C:\\Tools\\pavex.exe: " + kKey +
        " does not hold it when read back"}},
      // The same text as another type is no registration that velmora
      // writes: removal would leave it alone.
      {"the same path written as REG_EXPAND_SZ after this one",
       OtherWrite{u"", u"C:\\Tools\\pavex.exe", REG_EXPAND_SZ},
       Outcome::Result::NotWritten,
       {"not written: C:\\Tools\\pavex.exe: " + kKey +
        " does not hold it when read back"}},
      {"the same folder written as REG_EXPAND_SZ Path after this one",
       OtherWrite{u"Path", u"C:\\Tools", REG_EXPAND_SZ},
       Outcome::Result::NotWritten,
       {"not written: C:\\Tools\\pavex.exe: the value Path of " + kKey +
        " does not hold 'C:\\Tools' when read back"}},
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
