// VelmoraNsis.dll's entries called as NSIS calls them: a stack of entries
// allocated with GlobalAlloc, the string size NSIS gives, its flags. Each
// entry must pop exactly its path and push exactly the result, the number of
// lines and the lines, set the error flag only for what it documents, and,
// when memory runs out at any of its allocations, still answer (0, 1 and the
// line that says so, with the error flag) and keep the stack whole.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the interface's header needs windows.h before it.
#include <nsis/pluginapi.h>
// clang-format on

#include <cstddef>
#include <cwchar>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "ImportTable.h"
#include "MallocFailure.h"

namespace {

using Entry = void(__cdecl*)(HWND, int, wchar_t*, stack_t**, extra_parameters*);

const std::wstring kPath = L"C:\\Program Files\\Pavex Tools\\pavex.exe";
const std::wstring kMark = L"the caller's entry";
const std::wstring kOutOfMemory =
    L"memory ran out; the call did not finish (the error flag is set)";

struct Answer {
  std::vector<std::wstring> stack;  // the top first
  bool error = false;
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << testing::PrintToString(answer.stack)
             << (answer.error ? " with the error flag" : "");
}

// The plug-in as the release ships it.
class VelmoraNsisDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dll = LoadLibraryW(
        L"share\\velmora\\nsis\\Plugins\\x86-unicode\\VelmoraNsis.dll");
    ASSERT_NE(dll, nullptr) << "VelmoraNsis.dll did not load";
  }

  void SetUp() override {
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
    RemoveAppPathsKey(HKEY_CURRENT_USER, L"pavex6.exe");
  }

  void TearDown() override { SetUp(); }

  // Calls entry with texts on the stack (the top first) above the caller's
  // mark, each in an entry of stringSize units as NSIS allocates them; the
  // stack afterwards, emptied, and the error flag (clear before the call).
  static Answer Call(const char* name, const std::vector<std::wstring>& texts,
                     int stringSize = 1024) {
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(dll, name)));
    EXPECT_NE(entry, nullptr) << name << " is not exported";
    if (entry == nullptr) {
      return {};
    }
    stack_t* top = nullptr;
    std::vector<std::wstring> below = texts;
    below.push_back(kMark);
    for (auto text = below.rbegin(); text != below.rend(); ++text) {
      auto* item = static_cast<stack_t*>(GlobalAlloc(
          GPTR, sizeof(stack_t) + std::size_t(stringSize) * sizeof(WCHAR)));
      wcsncpy(item->text, text->c_str(), std::size_t(stringSize) - 1);
      item->next = top;
      top = item;
    }
    exec_flags_t flags{};
    extra_parameters extra{};
    extra.exec_flags = &flags;
    std::vector<wchar_t> variables(std::size_t(stringSize) * __INST_LAST);
    entry(nullptr, stringSize, variables.data(), &top, &extra);
    Answer answer;
    while (top != nullptr) {
      stack_t* next = top->next;
      answer.stack.push_back(top->text);
      GlobalFree(top);
      top = next;
    }
    answer.error = flags.exec_error != 0;
    return answer;
  }

  static HMODULE dll;
};

HMODULE VelmoraNsisDllTest::dll = nullptr;

// Each entry pops PATH only and pushes its answer above the caller's entry.
TEST_F(VelmoraNsisDllTest, EachEntryPopsThePathAndPushesItsAnswer) {
  const std::wstring refused = L"C:\\Tools\\other.exe";
  struct Case {
    const char* entry;
    std::wstring path;
    Answer answer;
  };
  const Case cases[] = {
      {"Register", kPath, {{L"1", L"1", L"registered: " + kPath, kMark}}},
      {"Unregister", kPath, {{L"1", L"1", L"unregistered: " + kPath, kMark}}},
      {"Unregister",
       kPath,
       {{L"0", L"1",
         L"not registered: " + kPath +
             L": there is no HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows"
             L"\\CurrentVersion\\App Paths\\pavex6.exe",
         kMark}}},
      {"Register",
       refused,
       {{L"0", L"1",
         L"refused: " + refused +
             L": it holds neither \"kestrelix.exe\" nor \"pavex.exe\"",
         kMark}}},
      {"RegisterUser", kPath, {{L"1", L"1", L"registered: " + kPath, kMark}}},
      {"UnregisterUser",
       kPath,
       {{L"1", L"1", L"unregistered: " + kPath, kMark}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + testing::PrintToString(c.path));
    EXPECT_EQ(Call(c.entry, {c.path}), c.answer);
  }
  EXPECT_EQ(AppPathsValue(HKEY_CURRENT_USER, L"pavex6.exe", L""), std::nullopt);
}

// An entry called with nothing on the stack takes the path as "" and still
// answers; a line longer than NSIS's strings is cut to fit them.
TEST_F(VelmoraNsisDllTest, AnEmptyStackAndShortStringsKeepTheAnswerWhole) {
  const auto entry = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(dll, "Register")));
  ASSERT_NE(entry, nullptr);
  stack_t* top = nullptr;
  exec_flags_t flags{};
  extra_parameters extra{};
  extra.exec_flags = &flags;
  wchar_t variables[64 * __INST_LAST] = {};
  entry(nullptr, 64, variables, &top, &extra);
  std::vector<std::wstring> stack;
  while (top != nullptr) {
    stack_t* next = top->next;
    stack.push_back(top->text);
    GlobalFree(top);
    top = next;
  }
  EXPECT_EQ(stack, (std::vector<std::wstring>{
                       L"0", L"1",
                       L"refused: : it holds neither \"kestrelix.exe\" nor "
                       L"\"pavex.exe\""}));
  EXPECT_EQ(flags.exec_error, 0);

  EXPECT_EQ(Call("Register", {L"C:\\pavex.exe"}, 16),
            (Answer{{L"1", L"1", L"registered: C:\\", kMark.substr(0, 15)}}));
}

// An answer that says memory ran out in the core's words ("not written: ...
// memory ran out ..."): the error flag set, and a whole answer above the
// caller's entry, its N lines as many as it says.
void ExpectAFailedAnswer(const Answer& answer, std::size_t n) {
  SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
  EXPECT_TRUE(answer.error) << answer;
  ASSERT_GE(answer.stack.size(), 3u) << answer;
  EXPECT_TRUE(answer.stack[0] == L"0" || answer.stack[0] == L"1") << answer;
  EXPECT_EQ(answer.stack.size(), 3 + std::stoul(answer.stack[1])) << answer;
  EXPECT_EQ(answer.stack.back(), kMark) << answer;
}

// Each of the plug-in's allocations in one call fails in turn, through its
// own import of msvcrt's malloc: the call answers as when memory suffices,
// with the out-of-memory answer, or with the core's own words for it, the
// error flag set, and the caller's entry stays below it, untouched.
TEST_F(VelmoraNsisDllTest, RunningOutOfMemoryAnywhereIsAnAnswer) {
  ASSERT_TRUE(ReplaceImport(dll, "msvcrt.dll", "malloc",
                            reinterpret_cast<const void*>(&FailingMalloc)))
      << "VelmoraNsis.dll does not import malloc from msvcrt.dll";
  const Answer outOfMemory{{L"0", L"1", kOutOfMemory, kMark}, true};
  for (const char* entry : {"Register", "Unregister"}) {
    SCOPED_TRACE(entry);
    SetUp();
    const Answer expected = Call(entry, {kPath});
    std::size_t failures = 0;
    for (std::size_t n = 0;; ++n) {
      SetUp();
      mallocFailure = {true, false, n};
      const Answer answer = Call(entry, {kPath});
      mallocFailure.armed = false;
      if (!mallocFailure.happened) {
        EXPECT_EQ(answer, expected) << "no failure, at allocation " << n;
        break;
      }
      ++failures;
      if (answer != expected && answer != outOfMemory) {
        ExpectAFailedAnswer(answer, n);
      }
    }
    EXPECT_GT(failures, 2u) << "allocations that failed";
  }
}

}  // namespace
