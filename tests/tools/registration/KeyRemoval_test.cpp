// The one removal rule on the real registry: a key goes only while its
// default value is the path as registered (REG_SZ, the same text but for
// letter case, one final NUL or none); any other value leaves it alone.
#include "KeyRemoval.h"

#include <gtest/gtest.h>

#include <string>

#include "AppPathsKeys.h"

namespace {

using velmora::KeyRemoval;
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

}  // namespace
