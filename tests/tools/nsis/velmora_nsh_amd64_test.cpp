// velmora.nsh in 64-bit installers (Target amd64-unicode): the example of
// docs/installers.md built from the release zip by that guide's commands, in
// its 64-bit forms, with the amd64-unicode plug-in, and run silently in this
// program's own win64 prefix, as on 64-bit Windows:
//   example/pavex-setup-amd64.exe        for all users, into the 64-bit
//                                        programs' folder
//   example/pavex-user-setup-amd64.exe   for the current user only
//                                        (-DPER_USER), run without elevation
// The test reads the registry back, in its 64-bit view, and has the 64-bit
// shell start the program that is registered for all users.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "AppPathsKeys.h"
#include "ProgramRun.h"
#include "ShellFixture.h"
#include "UnelevatedToken.h"

namespace {

const std::wstring kFolder = L"C:\\Program Files\\Pavex Tools";
const std::wstring kProgram = kFolder + L"\\pavex.exe";
// Another program's registration, which the example's uninstaller leaves.
const std::wstring kOther = L"C:\\Other Vendor\\kestrelix.exe";

// Runs program with arguments after its quoted path, as the token's user
// (without one, as this program runs); its exit code.
long RunWith(const std::wstring& program, const std::wstring& arguments,
             HANDLE token = nullptr) {
  return RunCommandLine(program, QuotedArgument(program) + L" " + arguments, {},
                        token);
}

bool Is64BitImage(const std::wstring& path) {
  DWORD type = 0;
  return GetBinaryTypeW(path.c_str(), &type) && type == SCS_64BIT_BINARY;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class VelmoraNshAmd64Test : public ShellFixture {};

TEST_F(
    VelmoraNshAmd64Test,
    TheInstallerRegistersForThe64BitShellAndTheUninstallerRemovesOnlyItsKey) {
  ASSERT_TRUE(Is64BitImage(L"example\\pavex-setup-amd64.exe"))
      << "the example was not built as a 64-bit installer";
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"kestrelix.exe", L"", REG_SZ,
                   kOther + L'\0', KEY_WOW64_64KEY);

  EXPECT_EQ(RunWith(L"example\\pavex-setup-amd64.exe", L"/S"), 0);
  EXPECT_TRUE(Exists(kProgram)) << "pavex.exe is not in the 64-bit folder";
  EXPECT_EQ(
      AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", KEY_WOW64_64KEY),
      kProgram);
  EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path",
                          KEY_WOW64_64KEY),
            kFolder);
  ExpectRegisteredStart(Start(Launcher::k64Bit, L"pavex6.exe", L"installed"),
                        Launcher::k64Bit, kProgram, {"installed"});

  // Run in place (_?=), so that it is waited for.
  EXPECT_EQ(RunWith(kFolder + L"\\uninstall.exe", L"/S _?=" + kFolder), 0);
  EXPECT_TRUE(
      NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", KEY_WOW64_64KEY));
  EXPECT_EQ(
      AppPathsValue(HKEY_LOCAL_MACHINE, L"kestrelix.exe", L"", KEY_WOW64_64KEY),
      kOther)
      << "the uninstaller removed another program's registration";
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"kestrelix.exe", KEY_WOW64_64KEY);
  DeleteFileW((kFolder + L"\\uninstall.exe").c_str());
  RemoveDirectoryW(kFolder.c_str());
}

// The per-user form, run without elevation as its users run it, installs
// into the user's own programs folder and registers under HKEY_CURRENT_USER
// alone; its uninstaller, unelevated too, removes the key and the program.
TEST_F(VelmoraNshAmd64Test, ThePerUserInstallerRegistersForTheCurrentUser) {
  const std::wstring installer = L"example\\pavex-user-setup-amd64.exe";
  ASSERT_TRUE(Is64BitImage(installer))
      << "the example was not built as a 64-bit installer";
  // $LOCALAPPDATA\Programs\Pavex Tools, as the installer has it.
  wchar_t expanded[MAX_PATH];
  const DWORD length = ExpandEnvironmentStringsW(
      L"%LOCALAPPDATA%\\Programs\\Pavex Tools", expanded, MAX_PATH);
  ASSERT_TRUE(length > 1 && length <= MAX_PATH);
  const std::wstring folder(expanded, length - 1);
  const std::wstring program = folder + L"\\pavex.exe";

  const UnelevatedToken unelevated;
  EXPECT_EQ(RunWith(installer, L"/S", unelevated.Get()), 0);
  EXPECT_TRUE(Exists(program)) << "pavex.exe is not in the user's folder";
  EXPECT_EQ(
      AppPathsValue(HKEY_CURRENT_USER, L"pavex6.exe", L"", KEY_WOW64_64KEY),
      program);
  EXPECT_EQ(
      AppPathsValue(HKEY_CURRENT_USER, L"pavex6.exe", L"Path", KEY_WOW64_64KEY),
      folder);
  for (const REGSAM view : {REGSAM{KEY_WOW64_64KEY}, REGSAM{KEY_WOW64_32KEY}}) {
    EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", view));
  }

  EXPECT_EQ(RunWith(folder + L"\\uninstall.exe", L"/S _?=" + folder,
                    unelevated.Get()),
            0);
  EXPECT_TRUE(NoAppPathsKey(HKEY_CURRENT_USER, L"pavex6.exe", KEY_WOW64_64KEY));
  EXPECT_FALSE(Exists(program)) << "pavex.exe is left";
  DeleteFileW((folder + L"\\uninstall.exe").c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
