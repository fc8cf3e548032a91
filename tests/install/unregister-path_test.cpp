// The removal example of docs/hosts.md, unregister-path.c, built from the
// unpacked release by that guide's commands, against the real registry. It
// runs in the folder that holds the hosts the guides' commands built
// (install-test), for the architecture that VELMORA_HOSTS_ARCHITECTURE names:
//   x86   guides/unregister/unregister-path.exe, beside the example host
//         guides/mingw/register-path.exe, in the 32-bit prefix
//   x64   guides/unregister_x64/unregister-path.exe and
//         guides/mingw_x64/register-path.exe, in the 64-bit build's win64
//         prefix, where the keys are read in the 64-bit view (the view flag
//         changes nothing in a 32-bit prefix)
// Each registration that the example must remove is made by the example host
// of its architecture, as a host's own installer would make it.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "FullPath.h"
#include "HostCallText.h"
#include "PeFile.h"
#include "ProgramRun.h"
#include "RefusingKey.h"

namespace {

const REGSAM kView = KEY_WOW64_64KEY;
const std::wstring kPath = L"C:\\Hosts\\Removal\\pavex.exe";
const std::wstring kKestrelix = L"C:\\Hosts\\Removal\\kestrelix.exe";
const std::wstring kOther = L"C:\\Other Vendor\\pavex.exe";
// AddSubkey's subkey, below a key.
const std::wstring kAdded = L"\\Added\\Deeper";

bool X64() {
  char architecture[8] = "";
  GetEnvironmentVariableA("VELMORA_HOSTS_ARCHITECTURE", architecture,
                          sizeof architecture);
  return std::string(architecture) == "x64";
}

std::wstring Program(const wchar_t* x86, const wchar_t* x64) {
  return FullPath(X64() ? x64 : x86);
}

std::wstring Unregistering() {
  return Program(L"guides\\unregister\\unregister-path.exe",
                 L"guides\\unregister_x64\\unregister-path.exe");
}

std::wstring Registering() {
  return Program(L"guides\\mingw\\register-path.exe",
                 L"guides\\mingw_x64\\register-path.exe");
}

std::string KeyName(const std::wstring& exeName) {
  return "HKEY_LOCAL_MACHINE\\" + velmora::Printable(AppPathsKeyPath(exeName));
}

void RemoveKeys() {
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", kView);
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"kestrelix.exe", kView);
}

// path registered through velmora.dll by the example host.
void RegisterWithTheExampleHost(const std::wstring& path) {
  const ProgramRun run = RunProgram(Registering(), {path});
  ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
}

// A subkey of exeName's key, two levels deep, with a value, as another tool
// may add to a registration.
void AddSubkey(const std::wstring& exeName) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(
                HKEY_LOCAL_MACHINE, (AppPathsKeyPath(exeName) + kAdded).c_str(),
                0, nullptr, 0, KEY_SET_VALUE | kView, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t data[] = L"added";
  EXPECT_EQ(RegSetValueExW(key, L"Value", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(data), sizeof data),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// What a key holds that the tests look at: its default value and "Path", as
// stored, and whether it has AddSubkey's subkey; what the example must leave
// as it was.
struct Held {
  std::optional<std::pair<DWORD, std::wstring>> defaultValue;
  std::optional<std::pair<DWORD, std::wstring>> folder;
  bool subkey;
  bool operator==(const Held&) const = default;
};

void PrintTo(const Held& held, std::ostream* out) {
  const auto value = [](const auto& stored) {
    return stored ? "type " + std::to_string(stored->first) + " '" +
                        velmora::Printable(stored->second) + "'"
                  : std::string("none");
  };
  *out << "default value " << value(held.defaultValue) << ", Path "
       << value(held.folder) << (held.subkey ? ", a subkey" : ", no subkey");
}

Held HeldBy(const std::wstring& exeName) {
  HKEY key = nullptr;
  const bool subkey =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                    (AppPathsKeyPath(exeName) + kAdded).c_str(), 0,
                    KEY_QUERY_VALUE | kView, &key) == ERROR_SUCCESS;
  if (subkey) {
    RegCloseKey(key);
  }
  return {AppPathsStoredValue(HKEY_LOCAL_MACHINE, exeName, L"", kView),
          AppPathsStoredValue(HKEY_LOCAL_MACHINE, exeName, L"Path", kView),
          subkey};
}

class UnregisterPathTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveKeys(); }
  void TearDown() override { RemoveKeys(); }
};

TEST_F(UnregisterPathTest, IsBuiltForTheArchitectureOfItsHost) {
  const WORD machine =
      X64() ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
  for (const std::wstring& program : {Unregistering(), Registering()}) {
    SCOPED_TRACE(velmora::Printable(program));
    const PeFile image(program);
    ASSERT_TRUE(image.Loaded());
    EXPECT_EQ(image.Headers().FileHeader.Machine, machine);
  }
}

// Each case: what the registry holds, the example's argument, its exit code
// and line, and the keys as they are afterwards: its own key gone with all it
// held, any other key as it was.
TEST_F(UnregisterPathTest, RemovesItsOwnRegistrationAndLeavesAnyOther) {
  enum class Before {
    Nothing,
    Registered,            // by the example host, of registered
    RegisteredWithSubkey,  // the same, and a subkey with a value
    ExpandString,          // registered as REG_EXPAND_SZ
    MoreAfterNul,          // registered, with more after a NUL in the value
    OnlyFolder,            // "Path" and no default value
    Link,  // a registry link to kLinkTarget, which holds the registration
  };
  struct Case {
    const char* name;
    Before before;
    std::wstring registered;
    std::wstring path;  // the example's argument
    DWORD exitCode;
    std::string line;
  };
  const std::string pavexKey = KeyName(L"pavex6.exe");
  const std::vector<Case> cases = {
      {"its own registration, with a subkey", Before::RegisteredWithSubkey,
       kPath, kPath, 0, "removed: " + pavexKey},
      {"its own, registered in other letter case", Before::Registered,
       L"C:\\HOSTS\\REMOVAL\\pavex.exe", kPath, 0, "removed: " + pavexKey},
      {"its own, as a kestrelix.exe path", Before::Registered, kKestrelix,
       kKestrelix, 0, "removed: " + KeyName(L"kestrelix.exe")},
      {"another path's", Before::RegisteredWithSubkey, kOther, kPath, 3,
       "left alone: " + pavexKey + " registers another path"},
      {"a path that begins with its own", Before::Registered, kPath + L".old",
       kPath, 3, "left alone: " + pavexKey + " registers another path"},
      {"its path as REG_EXPAND_SZ", Before::ExpandString, kPath, kPath, 3,
       "left alone: " + pavexKey +
           " holds a default value of type 2, not the REG_SZ that velmora "
           "writes"},
      {"its path with more after a NUL", Before::MoreAfterNul, kPath, kPath, 3,
       "left alone: " + pavexKey + " registers another path"},
      {"no default value", Before::OnlyFolder, kPath, kPath, 3,
       "left alone: " + pavexKey + " holds no default value"},
      // Removed by its name, a link would lead to its target; it stays, and
      // so does what it leads to.
      {"a registry link to its own registration", Before::Link, kPath, kPath, 3,
       "left alone: " + pavexKey + " is a registry link"},
      {"no key", Before::Nothing, kPath, kPath, 2,
       "not registered: there is no " + pavexKey},
      {"a path that velmora refuses", Before::Registered, kPath,
       L"C:\\Hosts\\Removal\\Pavex.exe", 1,
       "refused: velmora.dll registers no such path, so there is no key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveKeys();
    // Another name's registration, which no case removes.
    const std::wstring otherName =
        c.registered == kKestrelix ? L"pavex6.exe" : L"kestrelix.exe";
    RegisterWithTheExampleHost(c.registered == kKestrelix
                                   ? kOther
                                   : L"C:\\Other Vendor\\kestrelix.exe");
    const std::wstring exeName =
        c.registered == kKestrelix ? L"kestrelix.exe" : L"pavex6.exe";
    switch (c.before) {
      case Before::Nothing:
        break;
      case Before::Registered:
        RegisterWithTheExampleHost(c.registered);
        break;
      case Before::RegisteredWithSubkey:
        RegisterWithTheExampleHost(c.registered);
        AddSubkey(exeName);
        break;
      case Before::ExpandString:
        PutAppPathsValue(HKEY_LOCAL_MACHINE, exeName, L"", REG_EXPAND_SZ,
                         c.registered + L'\0', kView);
        break;
      case Before::MoreAfterNul:
        PutAppPathsValue(HKEY_LOCAL_MACHINE, exeName, L"", REG_SZ,
                         c.registered + L'\0' + L"more" + L'\0', kView);
        break;
      case Before::OnlyFolder:
        PutAppPathsValue(HKEY_LOCAL_MACHINE, exeName, L"Path", REG_SZ,
                         L"C:\\Hosts\\Removal", kView);
        break;
      case Before::Link:
        RemoveLinkTarget();
        PutLinkTargetValue(L"", c.registered);
        PutLinkTargetValue(L"Path", L"C:\\Hosts\\Removal");
        MakeAppPathsLink(exeName, kLinkTarget, kView);
        break;
    }
    const Held before = HeldBy(exeName);
    const Held otherBefore = HeldBy(otherName);
    ASSERT_TRUE(otherBefore.defaultValue.has_value());

    const ProgramRun run = RunProgram(Unregistering(), {c.path});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{c.line});
    if (c.exitCode == 0) {
      EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, exeName, kView));
    } else {
      EXPECT_EQ(HeldBy(exeName), before);
    }
    EXPECT_EQ(HeldBy(otherName), otherBefore);
    if (c.before == Before::Link) {
      EXPECT_EQ(AppPathsLinkTarget(exeName, kView), kLinkTarget);
      EXPECT_EQ(LinkTargetValue(L""), c.registered);
      RemoveAppPathsKey(HKEY_LOCAL_MACHINE, exeName, kView);
      RemoveLinkTarget();
    }
  }
}

// A key that the registry does not let it read, as a key whose permissions
// refuse everyone: nothing removed, and it says so.
TEST_F(UnregisterPathTest, SaysSoWhenTheRegistryRefuses) {
  const RefusingKey refusing(kPath);
  const ProgramRun run = RunProgram(Unregistering(), {kPath});
  EXPECT_EQ(run.exitCode, 4u) << run.out << run.err;
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{"not removed: opening " +
                                                     KeyName(L"pavex6.exe") +
                                                     " failed, error 5"});
  EXPECT_EQ(refusing.ValueNames(), std::vector<std::wstring>{L""});
}

}  // namespace
