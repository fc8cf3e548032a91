// The one removal rule on the real registry: a key goes only while its
// default value is the path as registered (REG_SZ, the same text but for
// letter case, one final NUL or none); any other value leaves it alone. And a
// removal that the registry refuses after the key was judged.
#include "KeyRemoval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "ImportTable.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"
#include "SystemMessage.h"

namespace {

using velmora::KeyRemoval;
using velmora::RecordingHost;
using velmora::RemoveKeyOf;

const std::wstring kPath = L"C:\\Program Files\\Pavex\\pavex.exe";

TEST(KeyRemovalTest, RemovesAKeyOnlyWhileItsDefaultValueIsThePath) {
  struct Value {
    const char* what;
    const wchar_t* name;  // "" for the default value
    DWORD type;
    std::wstring data;  // written with its code units as they are
    KeyRemoval::Outcome outcome;
  };
  const std::wstring nul(1, L'\0');
  const Value values[] = {
      {"the path with its NUL", L"", REG_SZ, kPath + nul,
       KeyRemoval::Outcome::Removed},
      {"the path without a NUL", L"", REG_SZ, kPath,
       KeyRemoval::Outcome::Removed},
      {"the path in other letter case", L"", REG_SZ,
       L"C:\\PROGRAM FILES\\PAVEX\\PAVEX.EXE" + nul,
       KeyRemoval::Outcome::Removed},
      {"the path as REG_EXPAND_SZ", L"", REG_EXPAND_SZ, kPath + nul,
       KeyRemoval::Outcome::LeftAlone},
      {"the path and more after a NUL", L"", REG_SZ, kPath + nul + L"x" + nul,
       KeyRemoval::Outcome::LeftAlone},
      {"the path less its last letter", L"", REG_SZ,
       kPath.substr(0, kPath.size() - 1) + nul, KeyRemoval::Outcome::LeftAlone},
      {"a value too long for a path that begins with it", L"", REG_SZ,
       kPath + std::wstring(260, L'x') + nul, KeyRemoval::Outcome::LeftAlone},
      {"no default value, the path as another value", L"Path", REG_SZ,
       kPath + nul, KeyRemoval::Outcome::LeftAlone},
  };
  for (const Value& value : values) {
    SCOPED_TRACE(value.what);
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
    PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", value.name, value.type,
                     value.data);
    const KeyRemoval removal = RemoveKeyOf(
        HKEY_LOCAL_MACHINE, 0, AppPathsKeyPath(L"pavex6.exe"), kPath, false);
    EXPECT_EQ(removal.outcome, value.outcome) << removal.detail;
    EXPECT_EQ(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"),
              value.outcome != KeyRemoval::Outcome::Removed);
  }
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
}

LSTATUS WINAPI RefusedDeleteTree(HKEY, LPCWSTR) { return ERROR_ACCESS_DENIED; }
LSTATUS WINAPI RefusedDeleteKey(HKEY, LPCWSTR, REGSAM, DWORD) {
  return ERROR_ACCESS_DENIED;
}

// This program's import of one of advapi32's functions answered by a
// replacement while this lives.
class ReplacedImport {
 public:
  ReplacedImport(const char* function, const void* replacement)
      : name(function),
        original(reinterpret_cast<const void*>(
            GetProcAddress(GetModuleHandleW(L"advapi32.dll"), function))),
        replaced(ReplaceImport(GetModuleHandleW(nullptr), "advapi32.dll",
                               function, replacement)) {}
  ~ReplacedImport() {
    if (replaced) {
      ReplaceImport(GetModuleHandleW(nullptr), "advapi32.dll", name, original);
    }
  }
  ReplacedImport(const ReplacedImport&) = delete;
  ReplacedImport& operator=(const ReplacedImport&) = delete;

  const char* name;
  const void* original;
  const bool replaced;
};

// Refused after the key was judged to be the path's, at RegDeleteTreeW (which
// removes what the key holds) or at RegDeleteKeyExW (which removes the key
// itself): the removal says which call failed and why, tells the shell
// nothing, and the key is still there. Refused at RegDeleteTreeW, it holds
// all it held, and a later removal takes it.
TEST(KeyRemovalTest, ARemovalRefusedAfterTheKeyWasJudgedLeavesTheKey) {
  ASSERT_TRUE(RecordShellNotifications());
  const std::string key =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\pavex6.exe";
  const struct {
    const char* function;
    const void* replacement;
    std::string detail;
    bool keepsValues;
  } cases[] = {
      {"RegDeleteTreeW", reinterpret_cast<const void*>(&RefusedDeleteTree),
       "DeleteTree '" + key +
           "' failed: " + velmora::SystemMessage(ERROR_ACCESS_DENIED),
       true},
      {"RegDeleteKeyExW", reinterpret_cast<const void*>(&RefusedDeleteKey),
       "DeleteKey '" + key +
           "' failed: " + velmora::SystemMessage(ERROR_ACCESS_DENIED),
       false},
  };
  const std::wstring registered = kPath + std::wstring(1, L'\0');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
    PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_SZ,
                     registered);
    PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path", REG_SZ,
                     L"C:\\Program Files\\Pavex" + std::wstring(1, L'\0'));
    const RecordingHost shell;
    KeyRemoval removal{};
    {
      const ReplacedImport refused(c.function, c.replacement);
      ASSERT_TRUE(refused.replaced) << "this program does not import it";
      removal = RemoveKeyOf(HKEY_LOCAL_MACHINE, 0,
                            AppPathsKeyPath(L"pavex6.exe"), kPath, false);
    }
    EXPECT_EQ(removal.outcome, KeyRemoval::Outcome::Failed);
    EXPECT_EQ(removal.detail, c.detail);
    EXPECT_EQ(removal.error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(shell.Calls(), std::vector<std::string>{});
    EXPECT_TRUE(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
    if (c.keepsValues) {
      EXPECT_EQ(AppPathsStoredValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""),
                std::make_pair(DWORD{REG_SZ}, registered));
      EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path"),
                L"C:\\Program Files\\Pavex");
      const RecordingHost later;
      const KeyRemoval again = RemoveKeyOf(
          HKEY_LOCAL_MACHINE, 0, AppPathsKeyPath(L"pavex6.exe"), kPath, false);
      EXPECT_EQ(again.outcome, KeyRemoval::Outcome::Removed) << again.detail;
      EXPECT_EQ(later.Calls(), std::vector<std::string>{
                                   "SHChangeNotify(0x8000000, 0, null, null)"});
      EXPECT_FALSE(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
    }
  }
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
}

}  // namespace
