// velmora.dll as hosts use it: loaded by the Windows loader, its exports
// resolved by name and driven through the recording host's table.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "BesideThisProgram.h"
#include "ExpectedCalls.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"

#if !defined(_WIN64)
// On 32-bit Windows: calls function with count 32-bit arguments pushed last to
// first, and returns
// how many bytes of them were still on the stack when it returned: 0 for a
// function that removes its own arguments, as WINAPI functions do.
extern "C" DWORD __cdecl BytesLeftOnStack(const void* function,
                                          const DWORD* arguments, DWORD count);
asm(R"(
    .text
    .globl _BytesLeftOnStack
_BytesLeftOnStack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl %esp, %esi
    movl 16(%ebp), %ecx
    movl 12(%ebp), %edx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl %esi, %eax
    subl %esp, %eax
    movl %esi, %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");
#endif

namespace velmora {
namespace {

using Calls = std::vector<std::string>;

template <typename Function>
Function Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class VelmoraDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dll = LoadLibraryW(BesideThisProgram(L"velmora.dll").c_str());
    ASSERT_NE(dll, nullptr) << "velmora.dll did not load";
    extInit = Resolve<ExtInitFunction>(dll, "ExtInit");
    extSet = Resolve<ExtSetFunction>(dll, "ExtSet");
    extShut = Resolve<ExtShutFunction>(dll, "ExtShut");
    ASSERT_TRUE(extInit && extSet && extShut);
    ASSERT_TRUE(RecordShellNotificationsOf(dll))
        << "velmora.dll does not import SHChangeNotify";
  }

  static void TearDownTestSuite() {
    if (dll != nullptr) {
      EXPECT_EQ(extShut(), 1);
      EXPECT_TRUE(FreeLibrary(dll));
    }
  }

  void SetUp() override {
    ASSERT_NE(dll, nullptr);
    ASSERT_EQ(extInit(&table), 1);
  }

  static BOOL Set(const std::u16string& path) {
    return extSet(reinterpret_cast<LPCWSTR>(path.c_str()));
  }

  static inline HMODULE dll = nullptr;
  static inline ExtInitFunction extInit = nullptr;
  static inline ExtSetFunction extSet = nullptr;
  static inline ExtShutFunction extShut = nullptr;
  const HostRegistryTable table = RecordingHost::Table();
  RecordingHost host;
};

TEST_F(VelmoraDllTest, AcceptedPathMakesTheHostCallsInOrderThenNotifiesOnce) {
  for (const AcceptedPath& c : kAcceptedPaths) {
    RecordingHost fresh;
    EXPECT_EQ(Set(c.path), 1) << Printable(c.path);
    EXPECT_EQ(fresh.Calls(), RegistrationCalls(c.exeName, c.path, c.folder))
        << Printable(c.path);
    EXPECT_EQ(fresh.OpenKeyCount(), 0u);
    EXPECT_LE(fresh.MostKeysOpen(), 1u);
  }
}

TEST_F(VelmoraDllTest, RefusedPathMakesNoCallAndNoNotification) {
  for (const std::u16string& path : kRefusedPaths) {
    EXPECT_EQ(Set(path), 0)
        << Printable(path.substr(0, 40)) << " (" << path.size() << " units)";
  }
  EXPECT_EQ(extSet(nullptr), 0);
  EXPECT_EQ(host.Calls(), Calls{});
}

// The caller's text is read no further than the 260 units of the path buffer:
// the page after them is unreadable, and a path that does not end within them
// is refused without touching it.
TEST_F(VelmoraDllTest, ReadsAtMost260UnitsOfTheCallersText) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const DWORD page = system.dwPageSize;
  auto* pages = static_cast<BYTE*>(VirtualAlloc(
      nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD protection = 0;
  ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &protection));
  char16_t* const text = reinterpret_cast<char16_t*>(pages + page) - 260;
  const std::u16string name = u"C:\\pavex.exe";
  std::fill(text, text + 260, u'd');
  std::copy(name.begin(), name.end(), text);

  EXPECT_EQ(extSet(reinterpret_cast<LPCWSTR>(text)), 0);
  EXPECT_EQ(host.Calls(), Calls{});

  text[259] = u'\0';
  EXPECT_EQ(extSet(reinterpret_cast<LPCWSTR>(text)), 1);
  EXPECT_EQ(host.Calls(),
            RegistrationCalls("pavex6.exe", std::u16string(text, 259), u"C:"));
  VirtualFree(pages, 0, MEM_RELEASE);
}

#if !defined(_WIN64)
// On 64-bit Windows there is one calling convention, in which the caller
// removes the arguments; on 32-bit Windows WINAPI functions remove their own.
TEST_F(VelmoraDllTest, ExportsRemoveTheirOwnArguments) {
  const std::u16string path = u"C:\\pavex.exe";
  const DWORD tableArgument = reinterpret_cast<DWORD>(&table);
  const DWORD pathArgument = reinterpret_cast<DWORD>(path.c_str());
  EXPECT_EQ(BytesLeftOnStack(reinterpret_cast<const void*>(extInit),
                             &tableArgument, 1),
            0u);
  EXPECT_EQ(
      BytesLeftOnStack(reinterpret_cast<const void*>(extSet), &pathArgument, 1),
      0u);
  EXPECT_EQ(
      BytesLeftOnStack(reinterpret_cast<const void*>(extShut), nullptr, 0), 0u);
  EXPECT_EQ(host.Calls(), RegistrationCalls("pavex6.exe", path, u"C:"));
}
#endif

// Where two logs part: the first call that differs, as expected and as made.
std::string FirstDifference(const Calls& expected, const Calls& made) {
  const auto [want, got] =
      std::mismatch(expected.begin(), expected.end(), made.begin(), made.end());
  return "call " + std::to_string(want - expected.begin()) + ": expected " +
         (want == expected.end() ? "no more calls" : *want) + ", made " +
         (got == made.end() ? "no more calls" : *got);
}

// 8 threads with 1000 calls each, every call with a path of its own and a
// fresh host of its own thread, whose whole log is compared with the
// registration of that path: no call, argument or notification of one thread
// or call shows up in another's.
TEST_F(VelmoraDllTest, ThreadsWithTheirOwnHostsEachGetTheirOwnRegistration) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 1000;
  std::vector<std::string> mismatches[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      const bool pavex = t % 2 == 0;
      for (int call = 0; call < kCalls; ++call) {
        const std::u16string folder =
            u"C:\\Thread" +
            std::u16string(static_cast<std::size_t>(t) + 1, u'x') + u"\\" +
            std::u16string(static_cast<std::size_t>(call % 97), u'c');
        const std::u16string path =
            folder + (pavex ? u"\\pavex.exe" : u"\\kestrelix.exe");
        const Calls expected = RegistrationCalls(
            pavex ? "pavex6.exe" : "kestrelix.exe", path, folder);
        RecordingHost own;
        const BOOL result = Set(path);
        if (result != 1 || own.Calls() != expected) {
          mismatches[t].push_back("call " + std::to_string(call) +
                                  " answered " + std::to_string(result) + ", " +
                                  FirstDifference(expected, own.Calls()));
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[t], std::vector<std::string>{}) << "thread " << t;
  }
}

}  // namespace
}  // namespace velmora
