// The installers that CPack's NSIS generator made with velmora_cpack_nsis,
// run silently in this program's own win64 prefix, as on 64-bit Windows, in
// the folder that holds them: those of the CMake example of
// docs/installers.md, made by that guide's commands against the unpacked
// release (guides/cpack-nsis/),
//   build/Pavex-1.0-win32.exe        a 32-bit project's, for all users
//   build-user/Pavex-1.0-win32.exe   the same for the current user
//                                    (-DPER_USER=ON)
//   build-x64/Pavex-1.0-win64.exe    a 64-bit project's, for all users
// and the 64-bit installer of a project whose own template sets Target
// amd64-unicode (cpack-nsis/own-template/Pavex-1.0-win64.exe). The test reads
// the registry back after each installer and uninstaller, and has the shell
// start what is registered for all users. (Wine's shell does not read the
// per-user key.)
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "AppPathsKeys.h"
#include "FullPath.h"
#include "HostCallText.h"
#include "PeFile.h"
#include "ProgramRun.h"
#include "ShellFixture.h"
#include "UnelevatedToken.h"

namespace {

// Runs an NSIS installer or uninstaller with arguments after its quoted path
// (NSIS takes _?= only last and unquoted); with a token, as its user.
long RunInstaller(const std::wstring& program, const std::wstring& arguments,
                  HANDLE token = nullptr) {
  return RunCommandLine(program, QuotedArgument(program) + L" " + arguments, {},
                        token);
}

// CPack's uninstaller, Uninstall.exe in the folder installed to, run in place
// (_?=) so that it is waited for.
long RunUninstaller(const std::wstring& folder, HANDLE token = nullptr) {
  return RunInstaller(folder + L"\\Uninstall.exe", L"/S _?=" + folder, token);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

WORD Machine(const std::wstring& path) {
  const PeFile file(FullPath(path));
  return file.Loaded() ? file.Headers().FileHeader.Machine : 0;
}

// The requestedExecutionLevel of an image's manifest, as Windows reads it
// before it starts the image ("" when there is none).
std::string ExecutionLevel(const std::wstring& path) {
  const HMODULE image =
      LoadLibraryExW(FullPath(path).c_str(), nullptr,
                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (image == nullptr) {
    return "";
  }
  std::string manifest;
  if (const HRSRC found =
          FindResourceA(image, MAKEINTRESOURCEA(1), RT_MANIFEST)) {
    const char* data =
        static_cast<const char*>(LockResource(LoadResource(image, found)));
    manifest.assign(data, SizeofResource(image, found));
  }
  FreeLibrary(image);
  const std::string key = "requestedExecutionLevel level=\"";
  const std::size_t begin = manifest.find(key);
  if (begin == std::string::npos) {
    return "";
  }
  const std::size_t end = manifest.find('"', begin + key.size());
  return manifest.substr(begin + key.size(), end - begin - key.size());
}

class CPackNsisTest : public ShellFixture {};

// Each installer for all users, elevated as its manifest asks: it installs
// into the programs' folder that CPack's template names
// (CPACK_NSIS_INSTALL_ROOT: $PROGRAMFILES for a 32-bit project, $PROGRAMFILES64
// for a 64-bit one), registers through the plug-in of its own target, in its
// own registry view, and the shell of the program's architecture starts what it
// registered; its uninstaller removes the key and the program.
TEST_F(CPackNsisTest,
       EachInstallerForAllUsersRegistersAndItsUninstallerRemoves) {
  struct Form {
    const wchar_t* installer;
    WORD machine;           // the installer's own, x86 or x64
    const wchar_t* folder;  // where it installs
    Launcher launcher;      // the shell that the program's users have
  };
  const Form forms[] = {
      {L"guides\\cpack-nsis\\build\\Pavex-1.0-win32.exe",
       IMAGE_FILE_MACHINE_I386, L"C:\\Program Files (x86)\\Pavex Tools",
       Launcher::k32Bit},
      // A 64-bit project: CPack's installer is still x86-unicode.
      {L"guides\\cpack-nsis\\build-x64\\Pavex-1.0-win64.exe",
       IMAGE_FILE_MACHINE_I386, L"C:\\Program Files\\Pavex Tools",
       Launcher::k64Bit},
      // The project's own template, which sets Target amd64-unicode.
      {L"cpack-nsis\\own-template\\Pavex-1.0-win64.exe",
       IMAGE_FILE_MACHINE_AMD64, L"C:\\Program Files\\Pavex Tools",
       Launcher::k64Bit},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(form.installer)));
    ASSERT_EQ(Machine(form.installer), form.machine);
    EXPECT_EQ(ExecutionLevel(form.installer), "requireAdministrator");
    const std::wstring folder = form.folder;
    const std::wstring program = folder + L"\\bin\\pavex.exe";
    const REGSAM view = form.machine == IMAGE_FILE_MACHINE_AMD64
                            ? KEY_WOW64_64KEY
                            : KEY_WOW64_32KEY;

    EXPECT_EQ(RunInstaller(form.installer, L"/S"), 0);
    EXPECT_TRUE(Exists(program)) << "pavex.exe is not installed";
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", view),
              program);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path", view),
              FolderOf(program));
    ExpectRegisteredStart(Start(form.launcher, L"pavex6.exe", L"installed"),
                          form.launcher, program, {"installed"});

    EXPECT_EQ(RunUninstaller(folder), 0);
    EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", view));
    EXPECT_FALSE(Exists(program)) << "pavex.exe is left";
    ExpectNotFound(Start(form.launcher, L"pavex6.exe", L""), form.launcher);
    DeleteFileW((folder + L"\\Uninstall.exe").c_str());
    RemoveDirectoryW(folder.c_str());
  }
}

// For the current user (PER_USER), run without elevation as its users run
// it: it asks for none, registers under HKEY_CURRENT_USER alone, and its
// uninstaller, unelevated too, removes the key. The folder is the template's
// choice, by the account that UserInfo finds: the user's documents folder for
// a user without administrator rights, the programs' folder otherwise (under
// Wine, which finds the unelevated user an administrator still).
TEST_F(CPackNsisTest, ThePerUserInstallerRegistersForTheCurrentUser) {
  const std::wstring installer =
      L"guides\\cpack-nsis\\build-user\\Pavex-1.0-win32.exe";
  ASSERT_EQ(Machine(installer), IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(ExecutionLevel(installer), "asInvoker");
  wchar_t documents[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr,
                             SHGFP_TYPE_CURRENT, documents),
            S_OK);
  const std::wstring folders[] = {std::wstring(documents) + L"\\Pavex Tools",
                                  L"C:\\Program Files (x86)\\Pavex Tools"};

  const UnelevatedToken unelevated;
  EXPECT_EQ(RunInstaller(installer, L"/S", unelevated.Get()), 0);
  const std::wstring program =
      AppPathsValue(HKEY_CURRENT_USER, L"pavex6.exe", L"").value_or(L"");
  const std::wstring folder = FolderOf(FolderOf(program));
  EXPECT_TRUE(folder == folders[0] || folder == folders[1])
      << velmora::Printable(program) << " is registered";
  EXPECT_EQ(program, folder + L"\\bin\\pavex.exe");
  EXPECT_TRUE(Exists(program)) << "pavex.exe is not installed";
  EXPECT_EQ(AppPathsValue(HKEY_CURRENT_USER, L"pavex6.exe", L"Path"),
            FolderOf(program));
  for (const REGSAM view : {REGSAM{KEY_WOW64_64KEY}, REGSAM{KEY_WOW64_32KEY}}) {
    EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", view));
  }

  EXPECT_EQ(RunUninstaller(folder, unelevated.Get()), 0);
  EXPECT_TRUE(NoAppPathsKey(HKEY_CURRENT_USER, L"pavex6.exe"));
  EXPECT_FALSE(Exists(program)) << "pavex.exe is left";
  DeleteFileW((folder + L"\\Uninstall.exe").c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
