// A signed release, unpacked, in use: it runs in the release's top folder, and
// the signed velmora-host.exe loads the signed velmora.dll beside it and
// registers a path through it in the real registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "AppPathsKeys.h"
#include "FullPath.h"
#include "ProgramRun.h"

namespace {

TEST(SignedReleaseTest, TheSignedHostAndDllRegisterAPath) {
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
  const std::wstring path = L"C:\\Signed Release\\pavex.exe";
  const ProgramRun run = RunProgram(FullPath(L"bin\\velmora-host.exe"), {path});
  EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
  EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L""), path);
  EXPECT_EQ(AppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"Path"),
            L"C:\\Signed Release");
  RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
}

}  // namespace
