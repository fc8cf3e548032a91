// velmora.nsh in a 64-bit installer (Target amd64-unicode): the example of
// docs/installers.md built by makensis against the install tree for that
// target (example-amd64/pavex-setup.exe, with the amd64-unicode plug-in) and
// run silently in this program's own win64 prefix, as on 64-bit Windows. The
// test reads the registry's 64-bit view back and has the 64-bit shell start
// the program by its App Paths name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "AppPathsKeys.h"
#include "ProgramRun.h"
#include "ShellFixture.h"

namespace {

const std::wstring kFolder = L"C:\\Program Files\\Pavex Tools";
const std::wstring kProgram = kFolder + L"\\pavex.exe";
// Another program's registration, which the example's uninstaller leaves.
const std::wstring kOther = L"C:\\Other Vendor\\kestrelix.exe";

long RunWith(const std::wstring& program, const std::wstring& arguments) {
  return RunCommandLine(program, QuotedArgument(program) + L" " + arguments);
}

bool Is64BitImage(const std::wstring& path) {
  DWORD type = 0;
  return GetBinaryTypeW(path.c_str(), &type) && type == SCS_64BIT_BINARY;
}

class VelmoraNshAmd64Test : public ShellFixture {};

TEST_F(
    VelmoraNshAmd64Test,
    TheInstallerRegistersForThe64BitShellAndTheUninstallerRemovesOnlyItsKey) {
  ASSERT_TRUE(Is64BitImage(L"example-amd64\\pavex-setup.exe"))
      << "the example was not built as a 64-bit installer";
  PutAppPathsValue(HKEY_LOCAL_MACHINE, L"kestrelix.exe", L"", REG_SZ,
                   kOther + L'\0', KEY_WOW64_64KEY);

  EXPECT_EQ(RunWith(L"example-amd64\\pavex-setup.exe", L"/S"), 0);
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
  DeleteFileW(kProgram.c_str());
  RemoveDirectoryW(kFolder.c_str());
}

}  // namespace
