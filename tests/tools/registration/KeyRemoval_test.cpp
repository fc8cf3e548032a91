// The one removal rule on the real registry: a key goes only while its
// default value is the path as registered (REG_SZ, the same text but for
// letter case, one final NUL or none), or while it holds what a registration
// cut short between its writes leaves (no default value, and Path the path's
// folder, alone); anything else leaves it alone. A key that is a registry
// link, made as an administrator makes one, is judged by what it leads to
// and removed as the link; nothing outside the key is ever removed. And a
// removal that the registry refuses after the key was judged.
#include "KeyRemoval.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "HostCallText.h"
#include "ImportTable.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"
#include "SystemMessage.h"

namespace {

using velmora::KeyRemoval;
using velmora::RecordingHost;
using velmora::RemoveKeyOf;

const std::wstring kPath = L"C:\\Program Files\\Pavex\\pavex.exe";
const std::wstring kFolder = L"C:\\Program Files\\Pavex";
const std::wstring kNul(1, L'\0');

KeyRemoval Remove() {
  return RemoveKeyOf(HKEY_LOCAL_MACHINE, 0, AppPathsKeyPath(L"pavex6.exe"),
                     kPath, false);
}

TEST(KeyRemovalTest, RemovesAKeyOnlyWhileItIsTheRegistrationOfThePath) {
  struct Value {
    const wchar_t* name;  // "" for the default value
    DWORD type;
    std::wstring data;  // written with its code units as they are
  };
  struct State {
    const char* what;
    std::vector<Value> values;
    bool subkey;  // a subkey of the key's own, with a value
    KeyRemoval::Outcome outcome;
  };
  const State states[] = {
      {"the path with its NUL",
       {{L"", REG_SZ, kPath + kNul}},
       false,
       KeyRemoval::Outcome::Removed},
      {"the path without a NUL",
       {{L"", REG_SZ, kPath}},
       false,
       KeyRemoval::Outcome::Removed},
      {"the path in other letter case",
       {{L"", REG_SZ, L"C:\\PROGRAM FILES\\PAVEX\\PAVEX.EXE" + kNul}},
       false,
       KeyRemoval::Outcome::Removed},
      {"the path, Path and a subkey",
       {{L"", REG_SZ, kPath + kNul}, {L"Path", REG_SZ, kFolder + kNul}},
       true,
       KeyRemoval::Outcome::Removed},
      {"the path as REG_EXPAND_SZ",
       {{L"", REG_EXPAND_SZ, kPath + kNul}},
       false,
       KeyRemoval::Outcome::LeftAlone},
      {"the path and more after a NUL",
       {{L"", REG_SZ, kPath + kNul + L"x" + kNul}},
       false,
       KeyRemoval::Outcome::LeftAlone},
      {"the path less its last letter",
       {{L"", REG_SZ, kPath.substr(0, kPath.size() - 1) + kNul}},
       false,
       KeyRemoval::Outcome::LeftAlone},
      {"a value too long for a path that begins with it",
       {{L"", REG_SZ, kPath + std::wstring(260, L'x') + kNul}},
       false,
       KeyRemoval::Outcome::LeftAlone},
      // What a registration leaves when another process removed the key
      // between its two writes, and the write of Path made it again.
      {"no default value, Path the folder",
       {{L"Path", REG_SZ, kFolder + kNul}},
       false,
       KeyRemoval::Outcome::Removed},
      {"no default value, Path the folder in other letter case",
       {{L"Path", REG_SZ, L"c:\\program files\\PAVEX" + kNul}},
       false,
       KeyRemoval::Outcome::Removed},
      // Anything else is another's.
      {"no default value, Path the folder as REG_EXPAND_SZ",
       {{L"Path", REG_EXPAND_SZ, kFolder + kNul}},
       false,
       KeyRemoval::Outcome::LeftAlone},
      {"no default value, Path another folder",
       {{L"Path", REG_SZ, L"C:\\Program Files" + kNul}},
       false,
       KeyRemoval::Outcome::LeftAlone},
      {"no default value, Path the path itself",
       {{L"Path", REG_SZ, kPath + kNul}},
       false,
       KeyRemoval::Outcome::LeftAlone},
      {"no default value, Path the folder and another value",
       {{L"Path", REG_SZ, kFolder + kNul}, {L"UseUrl", REG_DWORD, {1, 0}}},
       false,
       KeyRemoval::Outcome::LeftAlone},
      {"no default value, Path the folder and a subkey",
       {{L"Path", REG_SZ, kFolder + kNul}},
       true,
       KeyRemoval::Outcome::LeftAlone},
      {"no value at all", {}, true, KeyRemoval::Outcome::LeftAlone},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.what);
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
    for (const Value& value : state.values) {
      PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", value.name,
                       value.type, value.data);
    }
    if (state.subkey) {
      PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe\\SupportedProtocols",
                       L"http", REG_SZ, kNul);
    }
    const KeyRemoval removal = Remove();
    EXPECT_EQ(removal.outcome, state.outcome) << removal.detail;
    EXPECT_EQ(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"),
              state.outcome != KeyRemoval::Outcome::Removed);
  }
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
}

// kLinkTarget holds a registration, with a subkey of its own, as a key that
// a link may lead to; each case reads it back whole afterwards.
void MakeTarget(const std::wstring& defaultValue) {
  RemoveLinkTarget();
  PutLinkTargetValue(L"", defaultValue);
  PutLinkTargetValue(L"Path", kFolder);
  HKEY target = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VelmoraLinkTarget\\Sub",
                      0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                      &target, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(target);
}

bool TargetIntact(const std::wstring& defaultValue) {
  HKEY sub = nullptr;
  const bool subkey =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VelmoraLinkTarget\\Sub", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, &sub) == ERROR_SUCCESS;
  if (subkey) {
    RegCloseKey(sub);
  }
  return subkey && LinkTargetValue(L"") == defaultValue &&
         LinkTargetValue(L"Path") == kFolder;
}

TEST(KeyRemovalTest, ALinkIsJudgedByWhatItLeadsToAndRemovedAsTheLinkOnly) {
  const std::string link =
      "is a registry link to '" + velmora::Printable(kLinkTarget) + "'";
  struct Case {
    const char* what;
    std::optional<std::wstring> target;  // its default value; none: no target
    KeyRemoval::Outcome outcome;
    std::string detail;
  };
  const Case cases[] = {
      {"to the path's registration", kPath, KeyRemoval::Outcome::Removed,
       link + "; the link is removed, and what it leads to is left as it was"},
      {"to another path's registration", L"C:\\Other\\pavex.exe",
       KeyRemoval::Outcome::LeftAlone,
       link + ", which registers 'C:\\Other\\pavex.exe' instead"},
      {"that leads nowhere", std::nullopt, KeyRemoval::Outcome::LeftAlone,
       link + ", which is not there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveLinkTarget();
    if (c.target) {
      MakeTarget(*c.target);
    }
    MakeAppPathsLink(L"pavex6.exe", kLinkTarget);
    const KeyRemoval removal = Remove();
    EXPECT_EQ(removal.outcome, c.outcome) << removal.detail;
    EXPECT_EQ(removal.detail, c.detail);
    EXPECT_EQ(AppPathsLinkTarget(L"pavex6.exe"),
              c.outcome == KeyRemoval::Outcome::Removed
                  ? std::nullopt
                  : std::optional(kLinkTarget));
    if (c.target) {
      EXPECT_TRUE(TargetIntact(*c.target)) << "the link's target was changed";
    }
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
  }
  RemoveLinkTarget();
}

// The registration's own subkey that is a link goes as the link: what it
// leads to keeps all it holds.
TEST(KeyRemovalTest, ASubkeyThatIsALinkIsRemovedAsTheLink) {
  MakeTarget(L"C:\\Other\\pavex.exe");
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_SZ,
                   kPath + kNul);
  MakeAppPathsLink(L"pavex6.exe\\Linked", kLinkTarget);
  ASSERT_EQ(AppPathsLinkTarget(L"pavex6.exe\\Linked"), kLinkTarget);
  const KeyRemoval removal = Remove();
  EXPECT_EQ(removal.outcome, KeyRemoval::Outcome::Removed) << removal.detail;
  EXPECT_FALSE(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
  EXPECT_TRUE(TargetIntact(L"C:\\Other\\pavex.exe"))
      << "the subkey's link was followed";
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
  RemoveLinkTarget();
}

LSTATUS WINAPI RefusedEnumKey(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPWSTR,
                              LPDWORD, PFILETIME) {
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

// Refused after the key was judged to be the path's, at RegEnumKeyExW, with
// which its subkeys are removed before the key itself: the removal says which
// call failed and why, tells the shell nothing, and the key holds all it
// held, so that a later removal takes it. (The key itself is removed by its
// handle through ntdll, which no import of this program reaches.)
TEST(KeyRemovalTest, ARemovalRefusedAfterTheKeyWasJudgedLeavesTheKey) {
  ASSERT_TRUE(RecordShellNotifications());
  const std::string key =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\pavex6.exe";
  const std::wstring registered = kPath + kNul;
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_SZ, registered);
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path", REG_SZ,
                   kFolder + kNul);
  const RecordingHost shell;
  KeyRemoval removal{};
  {
    const ReplacedImport refused(
        "RegEnumKeyExW", reinterpret_cast<const void*>(&RefusedEnumKey));
    ASSERT_TRUE(refused.replaced) << "this program does not import it";
    removal = Remove();
  }
  EXPECT_EQ(removal.outcome, KeyRemoval::Outcome::Failed);
  EXPECT_EQ(removal.detail, "EnumKey '" + key + "' failed: " +
                                velmora::SystemMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(removal.error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(shell.Calls(), std::vector<std::string>{});
  EXPECT_EQ(AppPathsStoredValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""),
            std::make_pair(DWORD{REG_SZ}, registered));
  EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path"), kFolder);
  const RecordingHost later;
  const KeyRemoval again = Remove();
  EXPECT_EQ(again.outcome, KeyRemoval::Outcome::Removed) << again.detail;
  EXPECT_EQ(later.Calls(), std::vector<std::string>{
                               "SHChangeNotify(0x8000000, 0, null, null)"});
  EXPECT_FALSE(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
}

}  // namespace
