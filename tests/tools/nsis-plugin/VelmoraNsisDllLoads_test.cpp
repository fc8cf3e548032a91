// VelmoraNsis.dll (the plug-in of this program's architecture, which
// VELMORA_NSIS_PLUGIN names) loaded and unloaded 10,000 times in one process,
// as NSIS loads a plug-in from $PLUGINSDIR, calls it and frees it when the
// installer ends: each round LoadLibrary, Register with a path on a stack of
// NSIS's kind, the same once more with every allocation failing from one on
// (an exception thrown and caught inside the plug-in), and FreeLibrary, its
// registry calls and notifications going to the recording host. The rounds
// leave nothing behind beyond what as many rounds of a control DLL leave
// (RepeatedLoads.h).
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the interface's header needs windows.h before it.
#include <nsis/pluginapi.h>
// clang-format on

#include <cwchar>
#include <string>

#include "MallocFailure.h"
#include "RecordingHost.h"
#include "RegistryRedirect.h"
#include "RepeatedLoads.h"

namespace {

using Entry = void(__cdecl*)(HWND, int, wchar_t*, stack_t**, extra_parameters*);

constexpr int kStringSize = 1024;

// Calls Register with path alone on the stack; the error flag it leaves.
bool Register(Entry entry, const wchar_t* path) {
  auto* item = static_cast<stack_t*>(
      GlobalAlloc(GPTR, sizeof(stack_t) + kStringSize * sizeof(WCHAR)));
  wcsncpy(item->text, path, kStringSize - 1);
  stack_t* top = item;
  exec_flags_t flags{};
  extra_parameters extra{};
  extra.exec_flags = &flags;
  std::wstring variables(std::size_t{kStringSize} * __INST_LAST, L'\0');
  entry(nullptr, kStringSize, variables.data(), &top, &extra);
  while (top != nullptr) {
    stack_t* next = top->next;
    GlobalFree(top);
    top = next;
  }
  return flags.exec_error != 0;
}

void OneRound(const std::wstring& plugin) {
  const RedirectedDll loaded = LoadRedirected(plugin);
  ASSERT_EQ(loaded.problem, "");
  const HMODULE dll = loaded.module;
  const auto entry = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(dll, "Register")));
  ASSERT_NE(entry, nullptr);
  {
    velmora::RecordingHost host;
    EXPECT_FALSE(Register(entry, L"C:\\Program Files\\Pavex\\pavex.exe"));
    ArmMallocFailure(FailureModel::AllFromThenOn, 8);
    EXPECT_TRUE(Register(entry, L"C:\\Tools\\kestrelix.exe"));
    EXPECT_TRUE(mallocFailure.happened);
    mallocFailure.armed = false;
    EXPECT_EQ(host.OpenKeyCount(), 0u);
  }
  FreeLibrary(dll);
}

TEST(VelmoraNsisDllLoadsTest, TenThousandLoadsLeaveNothingBehind) {
  wchar_t path[MAX_PATH];
  const DWORD length =
      GetEnvironmentVariableW(L"VELMORA_NSIS_PLUGIN", path, MAX_PATH);
  ASSERT_TRUE(length > 0 && length < MAX_PATH) << "VELMORA_NSIS_PLUGIN";
  const std::wstring plugin(path, length);
  // SHELL32 stays loaded, as in an installer, which uses the shell itself.
  const HMODULE shell = LoadLibraryW(L"shell32.dll");
  ASSERT_NE(shell, nullptr);
  ExpectNothingLeftBehind([&] { OneRound(plugin); });
  FreeLibrary(shell);
}

}  // namespace
