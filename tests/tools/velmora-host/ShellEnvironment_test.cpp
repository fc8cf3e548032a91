// The variables that a view's shell expands a REG_EXPAND_SZ value with. In
// this program's own view they expand text as ExpandEnvironmentStringsW does;
// on 64-bit Windows the other view's are those that WOW64 gives a process of
// the other architecture, as this program's own variables of both say.
#include "ShellEnvironment.h"

#include <gtest/gtest.h>

#include <string>

#include "EnvironmentVariable.h"
#include "StandardStream.h"

namespace velmora {
namespace {

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, std::size(value));
  return std::wstring(value, length);
}

REGSAM OwnView() {
  return sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

TEST(ShellEnvironmentTest, ExpandsInItsOwnViewAsExpandEnvironmentStrings) {
  const EnvironmentVariable ab("VELMORA_AB", "[ab]");
  const EnvironmentVariable empty("VELMORA_X", "[x]");
  const ShellEnvironment shell(OwnView());
  for (const std::wstring text :
       {L"%VELMORA_AB%", L"%velmora_ab%", L"%VELMORA_NONE%",
        L"%VELMORA_NONE%VELMORA_X%", L"%VELMORA_NONE%%VELMORA_X%", L"a%b",
        L"%%", L"%%VELMORA_X%", L"%VELMORA_X%%", L"%", L"%VELMORA_X",
        L"x%VELMORA_AB%y%VELMORA_X%z", L"%=C:%", L"% VELMORA_X%",
        L"%SystemDrive%\\Tools\\pavex.exe", L"%ProgramFiles%\\Pavex",
        L"%PROCESSOR_ARCHITECTURE%", L""}) {
    wchar_t expected[1024];
    const DWORD length =
        ExpandEnvironmentStringsW(text.c_str(), expected, std::size(expected));
    ASSERT_GT(length, 0u) << Utf8(text);
    EXPECT_EQ(shell.Expand(text), std::wstring(expected, length - 1))
        << Utf8(text);
  }
}

TEST(ShellEnvironmentTest, ExpandsPastTheLimitOfExpandEnvironmentStrings) {
  const EnvironmentVariable long40k("VELMORA_LONG", std::string(20000, 'a'));
  const ShellEnvironment shell(OwnView());
  EXPECT_EQ(shell.Expand(L"%VELMORA_LONG%\\%VELMORA_LONG%"),
            std::wstring(20000, L'a') + L"\\" + std::wstring(20000, L'a'));
}

// The 64-bit shell's %ProgramFiles% is the 64-bit programs' folder, the
// 32-bit shell's the 32-bit programs' (ProgramW6432 and ProgramFiles(x86),
// which processes of both architectures have); on 32-bit Windows there is
// one shell, which expands as this program does.
TEST(ShellEnvironmentTest, EachViewsShellHasItsOwnProgramFiles) {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  const bool windows64 = sizeof(void*) == 8 || wow64 != 0;
  EXPECT_EQ(OnWindows64(), windows64);
  const std::wstring text =
      L"%ProgramFiles%|%CommonProgramFiles%|%PROCESSOR_ARCHITECTURE%|"
      L"%PROCESSOR_ARCHITEW6432%";
  const ShellEnvironment shell32(KEY_WOW64_32KEY);
  const ShellEnvironment shell64(KEY_WOW64_64KEY);
  if (!windows64) {
    const ShellEnvironment own(0);
    EXPECT_EQ(shell32.Expand(text), own.Expand(text));
    EXPECT_EQ(shell64.Expand(text), own.Expand(text));
    return;
  }
  const std::wstring native = sizeof(void*) == 8
                                  ? Variable(L"PROCESSOR_ARCHITECTURE")
                                  : Variable(L"PROCESSOR_ARCHITEW6432");
  ASSERT_FALSE(native.empty());
  EXPECT_EQ(shell64.Expand(text), Variable(L"ProgramW6432") + L"|" +
                                      Variable(L"CommonProgramW6432") + L"|" +
                                      native + L"|%PROCESSOR_ARCHITEW6432%");
  EXPECT_EQ(shell32.Expand(text), Variable(L"ProgramFiles(x86)") + L"|" +
                                      Variable(L"CommonProgramFiles(x86)") +
                                      L"|x86|" + native);
  EXPECT_EQ(ShellEnvironment(0).Expand(text), shell64.Expand(text));
}

}  // namespace
}  // namespace velmora
