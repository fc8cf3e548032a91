// velmora.wxi in x64 MSI packages (wixl -a x64), installed silently by the
// 64-bit msiexec in this program's own win64 prefix, as an administrator
// installs them on 64-bit Windows. The package's custom actions are the
// 32-bit velmora-msi.dll, which Windows Installer runs in its 32-bit
// custom-action server in a package of either platform. It runs in the folder
// that holds them:
//   example/pavex-x64.msi    the guide's example in its x64 form, built as the
//                            guide says: pavex.exe into
//                            C:\Program Files\Pavex Tools
//   cases-x64/version1.msi   pavex.exe into C:\Program Files\Pavex Cases x64
//   cases-x64/fails.msi      the same with an action after the registration
//                            that fails the installation
// Each run writes its verbose log beside the package; the tests read the
// registry (its 64-bit view), the files and the log back.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "MsiexecRun.h"
#include "ProgramRun.h"
#include "ShellFixture.h"

namespace {

const std::wstring kProgram = L"C:\\Program Files\\Pavex Cases x64\\pavex.exe";
const std::string kRegistered =
    "VelmoraRegister: registered: C:\\Program Files\\Pavex Cases "
    "x64\\pavex.exe";

std::string Removed(const char* entry) {
  return std::string(entry) +
         ": unregistered: C:\\Program Files\\Pavex Cases x64\\pavex.exe";
}

// The 64-bit msiexec OPTION PACKAGE /qn /l*v LOG. This program is a 32-bit
// one: the 64-bit msiexec is in the Sysnative folder for it.
MsiexecRun Msiexec64(const std::wstring& option, const std::wstring& package,
                     const std::wstring& what) {
  return RunMsiexec(NativeMsiexec64(), option, package, what);
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class VelmoraWxiX64Test : public ShellFixture {
 protected:
  void TearDown() override {
    if (HasFailure()) {
      Msiexec64(L"/x", L"cases-x64\\version1.msi", L"cleanup");
      Msiexec64(L"/x", L"example\\pavex-x64.msi", L"cleanup");
    }
    ShellFixture::TearDown();
  }

  static std::optional<std::wstring> Registered(const wchar_t* value) {
    return AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", value,
                         KEY_WOW64_64KEY);
  }
};

TEST_F(VelmoraWxiX64Test, RunsAsA32BitProgramOn64BitWindows) {
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_TRUE(wow64) << "this test program needs a win64 Wine prefix";
}

// Installed, the program is in the 64-bit programs' folder and registered,
// and both shells start it by name; removed, both are gone.
TEST_F(VelmoraWxiX64Test, AnX64PackageRegistersItsProgramAndRemovesIt) {
  const MsiexecRun install =
      Msiexec64(L"/i", L"cases-x64\\version1.msi", L"install");
  EXPECT_EQ(install.exitCode, 0u);
  EXPECT_EQ(install.velmoraLines, std::vector<std::string>{kRegistered});
  EXPECT_TRUE(FileExists(kProgram)) << "pavex.exe is not installed there";
  EXPECT_EQ(Registered(L""), kProgram);
  EXPECT_EQ(Registered(L"Path"), FolderOf(kProgram));
  for (const Launcher launcher : {Launcher::k64Bit, Launcher::k32Bit}) {
    ExpectRegisteredStart(Start(launcher, L"pavex6.exe", L"installed"),
                          launcher, kProgram, {"installed"});
  }

  const MsiexecRun removal =
      Msiexec64(L"/x", L"cases-x64\\version1.msi", L"remove");
  EXPECT_EQ(removal.exitCode, 0u);
  EXPECT_EQ(removal.velmoraLines,
            std::vector<std::string>{Removed("VelmoraUnregister")});
  EXPECT_TRUE(
      NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", KEY_WOW64_64KEY));
  EXPECT_FALSE(FileExists(kProgram)) << "pavex.exe is still there";
}

// The guide's x64 form of the example puts its 64-bit component into the
// 64-bit programs' folder, not the 32-bit one, and registers it there; removed,
// the key and the program are gone.
TEST_F(VelmoraWxiX64Test, TheExampleInItsX64FormInstallsInto64BitFolder) {
  const std::wstring folder = L"C:\\Program Files\\Pavex Tools";
  const std::wstring program = folder + L"\\pavex.exe";
  const MsiexecRun install =
      Msiexec64(L"/i", L"example\\pavex-x64.msi", L"install");
  EXPECT_EQ(install.exitCode, 0u);
  EXPECT_EQ(install.velmoraLines,
            std::vector<std::string>{
                "VelmoraRegister: registered: C:\\Program Files\\Pavex "
                "Tools\\pavex.exe"});
  EXPECT_TRUE(FileExists(program)) << "pavex.exe is not in the 64-bit folder";
  EXPECT_FALSE(FileExists(L"C:\\Program Files (x86)\\Pavex Tools"))
      << "the package made the folder in the 32-bit programs' folder";
  EXPECT_EQ(Registered(L""), program);
  EXPECT_EQ(Registered(L"Path"), folder);

  EXPECT_EQ(Msiexec64(L"/x", L"example\\pavex-x64.msi", L"remove").exitCode,
            0u);
  EXPECT_TRUE(
      NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", KEY_WOW64_64KEY));
  EXPECT_FALSE(FileExists(program)) << "pavex.exe is still there";
}

// An action after VelmoraRegister fails: the installation is rolled back,
// VelmoraRegisterRollback with it, and the key is gone with the files.
TEST_F(VelmoraWxiX64Test, AFailureAfterTheRegistrationRollsItBack) {
  const MsiexecRun install =
      Msiexec64(L"/i", L"cases-x64\\fails.msi", L"install");
  EXPECT_EQ(install.exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
  const std::string refused =
      "VelmoraRegister: refused: C:\\Program Files\\Pavex Cases "
      "x64\\refused.exe: it holds neither \"kestrelix.exe\" nor "
      "\"pavex.exe\"";
  EXPECT_EQ(install.velmoraLines,
            (std::vector<std::string>{kRegistered, refused,
                                      Removed("VelmoraRegisterRollback")}));
  EXPECT_TRUE(
      NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", KEY_WOW64_64KEY));
  EXPECT_FALSE(FileExists(kProgram)) << "pavex.exe is still there";
}

}  // namespace
