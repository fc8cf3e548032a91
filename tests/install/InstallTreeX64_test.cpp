// The example host built for x64 from the unpacked release by the commands of
// docs/hosts.md, each with the release's 64-bit velmora.dll copied beside it:
// with MinGW's -lvelmora (guides/mingw_x64/register-path.exe), as a CMake
// project with the x86-64 toolchain file
// (guides/cmake_x64/register-path-build/register-path.exe) and for the MSVC
// ABI with x64/lib/velmora.lib (guides/msvc_x64/register-path.exe); and built
// beside velmora's own sources by a 64-bit project through add_subdirectory
// (subproject_x64/register-path.exe); and the 64-bit velmora-host of the
// install tree, beside its DLL (prefix/x64/bin/velmora-host.exe). It runs
// under Wine in a win64 prefix, in the folder that holds the hosts, and starts
// each as a child process.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "FullPath.h"
#include "PeFile.h"
#include "ProgramRun.h"

namespace {

class InstallTreeX64Test : public ::testing::Test {
 protected:
  void TearDown() override { ForgetPavex(); }

  static void ForgetPavex() {
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", KEY_WOW64_64KEY);
  }
};

// Each host and the DLL beside it are 64-bit images, and each registers a
// path of its own, read back in the 64-bit registry view: the example host
// built four ways, and the release's 64-bit reference host.
TEST_F(InstallTreeX64Test, EachHostAndTheDllBesideItAre64BitAndRegister) {
  struct Host {
    const wchar_t* folder;  // where the guide's commands left it
    const wchar_t* program;
    const wchar_t* registered;  // the folder of the path it registers
  };
  const std::vector<Host> hosts = {
      {L"guides\\mingw_x64\\", L"register-path.exe", L"C:\\Hosts\\MinGW x64"},
      {L"guides\\cmake_x64\\register-path-build\\", L"register-path.exe",
       L"C:\\Hosts\\CMake package x64"},
      {L"guides\\msvc_x64\\", L"register-path.exe", L"C:\\Hosts\\MSVC x64"},
      {L"subproject_x64\\", L"register-path.exe", L"C:\\Hosts\\Subproject x64"},
      {L"prefix\\x64\\bin\\", L"velmora-host.exe",
       L"C:\\Hosts\\velmora-host x64"},
  };
  for (const Host& host : hosts) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(host.folder)));
    for (const wchar_t* image : {host.program, L"velmora.dll"}) {
      const PeFile file(FullPath(std::wstring(host.folder) + image));
      ASSERT_TRUE(file.Loaded()) << "cannot read " << image;
      EXPECT_EQ(file.Headers().FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64)
          << image << " is not an x64 image";
    }
    ForgetPavex();
    const std::wstring path = std::wstring(host.registered) + L"\\pavex.exe";
    const ProgramRun run =
        RunProgram(FullPath(std::wstring(host.folder) + host.program), {path});
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(
        AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", KEY_WOW64_64KEY),
        path);
    EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path",
                            KEY_WOW64_64KEY),
              host.registered);
  }
}

}  // namespace
