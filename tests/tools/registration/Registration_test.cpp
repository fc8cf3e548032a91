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

#include "RecordingHost.h"
#include "ShellNotifications.h"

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
};
std::optional<OtherWrite> otherWrite;

LSTATUS WINAPI SetValueAndOtherWrite(HKEY key, LPCWSTR valueName,
                                     DWORD reserved, DWORD type,
                                     const BYTE* data, DWORD size) {
  const LSTATUS status = RecordingHost::Table().SetValue(
      key, valueName, reserved, type, data, size);
  if (otherWrite &&
      otherWrite->valueName == reinterpret_cast<const char16_t*>(valueName)) {
    RecordingHost::Active()->PutValue(kKeyPath, otherWrite->valueName,
                                      {REG_SZ, TextBytes(otherWrite->data)});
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

}  // namespace
}  // namespace velmora
