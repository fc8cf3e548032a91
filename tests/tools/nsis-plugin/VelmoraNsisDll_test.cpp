// VelmoraNsis.dll's entries called as NSIS calls them: in this process (the
// plug-in of its architecture, which VELMORA_NSIS_PLUGIN names), with
// a stack of entries allocated with GlobalAlloc, the string size NSIS gives,
// its flags; and by real installers, built by makensis for x86-unicode and
// amd64-unicode from stack.nsi, which call it directly. Each entry must pop
// exactly its path and push exactly the result, the number of lines and the
// lines, in entries such as NSIS itself pushes, set the error flag only for
// what it documents, and, when memory runs out at any of its allocations,
// still answer (0, 1 and the line that says so, with the error flag) and
// keep the stack whole. This program runs in a win64 prefix, where both
// installers run.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the interface's header needs windows.h before it.
#include <nsis/pluginapi.h>
// clang-format on

#include <cstddef>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "ImportTable.h"
#include "MallocFailure.h"
#include "ProgramRun.h"
#include "Utf16Lines.h"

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
  // The plug-in that VELMORA_NSIS_PLUGIN names.
  static void SetUpTestSuite() {
    wchar_t path[MAX_PATH];
    const DWORD length =
        GetEnvironmentVariableW(L"VELMORA_NSIS_PLUGIN", path, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH) << "VELMORA_NSIS_PLUGIN";
    dll = LoadLibraryW(path);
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
      // Room for stringSize units, as NSIS gives every entry (pluginapi.h):
      // it copies up to that much into an entry on the stack (Exch does).
      EXPECT_GE(GlobalSize(top),
                sizeof(stack_t) + std::size_t(stringSize) * sizeof(WCHAR))
          << "entry " << answer.stack.size() << " from the top";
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
  // The line, cut to the 63 code units that the strings hold.
  EXPECT_EQ(stack, (std::vector<std::wstring>{
                       L"0", L"1",
                       L"refused: an empty path: it holds neither "
                       L"\"kestrelix.exe\" nor \"p"}));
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
// own import of msvcrt's malloc, alone or with every allocation after it
// (the heap exhausted): the call answers as when memory suffices, with the
// out-of-memory answer, or with the core's own words for it, the error flag
// set, and the caller's entry stays below it, untouched. In the second
// model the plug-in is also loaded afresh for each call, so that each
// failure is the first that its statically linked runtime meets, as in an
// installer that never threw before.
TEST_F(VelmoraNsisDllTest, RunningOutOfMemoryAnywhereIsAnAnswer) {
  const Answer outOfMemory{{L"0", L"1", kOutOfMemory, kMark}, true};
  const auto redirect = [] {
    EXPECT_TRUE(ReplaceImport(dll, "msvcrt.dll", "malloc",
                              reinterpret_cast<const void*>(&FailingMalloc)))
        << "VelmoraNsis.dll does not import malloc from msvcrt.dll";
  };
  for (const FailureSweep sweep : kFailureSweeps) {
    redirect();
    for (const char* entry : {"Register", "Unregister"}) {
      SCOPED_TRACE(Described(sweep) + ", " + entry);
      SetUp();
      const Answer expected = Call(entry, {kPath});
      std::size_t failures = 0;
      for (std::size_t n = 0;; ++n) {
        SetUp();
        if (sweep.freshLoad) {
          FreeLibrary(dll);
          ASSERT_EQ(GetModuleHandleW(L"VelmoraNsis.dll"), nullptr);
          SetUpTestSuite();
          redirect();
        }
        ArmMallocFailure(sweep.model, n);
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
}

// What a stack.nsi installer wrote: its string size, then its lines.
struct ScriptRun {
  std::size_t stringSize = 0;
  std::vector<std::wstring> lines;
};

// Runs the stack.nsi installer of target ("x86" or "amd64") with its
// parameter, in the folder VELMORA_NSIS_SCRIPTS names, and reads the
// stack.txt it wrote back.
ScriptRun RunScript(const std::wstring& target, const std::wstring& parameter) {
  wchar_t folder[MAX_PATH];
  const DWORD length =
      GetEnvironmentVariableW(L"VELMORA_NSIS_SCRIPTS", folder, MAX_PATH);
  EXPECT_TRUE(length > 0 && length < MAX_PATH) << "VELMORA_NSIS_SCRIPTS";
  const std::wstring scripts(folder, length);
  const std::wstring installer = scripts + L"\\stack-" + target + L".exe";
  const std::wstring results = scripts + L"\\stack.txt";
  DeleteFileW(results.c_str());
  EXPECT_EQ(
      RunCommandLine(installer, QuotedArgument(installer) + L" " + parameter),
      0);
  ScriptRun run;
  const std::wstring size = L"string size ";
  for (const std::wstring& line : Utf16Lines(results)) {
    if (run.stringSize == 0 && run.lines.empty() && line.starts_with(size)) {
      run.stringSize = std::stoul(line.substr(size.size()));
    } else {
      run.lines.push_back(line);
    }
  }
  EXPECT_GT(run.stringSize, 0u) << "no string size in its first line";
  return run;
}

std::vector<std::wstring> Entries(const std::vector<std::wstring>& texts) {
  std::vector<std::wstring> lines;
  for (const std::wstring& text : texts) {
    lines.push_back(L"entry: " + text);
  }
  lines.push_back(L"entry: mark");
  return lines;
}

std::vector<std::wstring> Joined(
    std::initializer_list<std::vector<std::wstring>> parts) {
  std::vector<std::wstring> all;
  for (const std::vector<std::wstring>& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// What a script finds after a call, in the idioms of NSIS scripts: the stack
// as NSIS leaves it after Exch, Exch 2 and Pops into variables, and each of
// the script's own entries untouched, also with a path that fills most of a
// string and a line longer than one (cut to the string size). Before the
// plug-in pushed entries as NSIS does, Exch wrote past the end of the entry
// it exchanged into.
TEST_F(VelmoraNsisDllTest, ScriptsCallingItDirectlyFindTheStackAsNsisLeavesIt) {
  for (const std::wstring target : {L"x86", L"amd64"}) {
    SCOPED_TRACE(target);
    SetUp();
    const ScriptRun run = RunScript(target, L"idioms");
    const std::size_t size = run.stringSize;
    ASSERT_GT(size, 24u);
    const std::wstring longPath =
        L"C:\\" + std::wstring(size - 24, L'd') + L"\\pavex.exe";
    const std::wstring longLine = (L"not passed on: " + longPath +
                                   L": it is longer than 259 UTF-16 code units")
                                      .substr(0, size - 1);
    const std::vector<std::wstring> expected = Joined({
        {L"Exch", L"$0: 1"},
        Entries({kPath, L"1", L"registered: " + kPath, L"the script's own"}),
        {L"Exch 2"},
        Entries({L"unregistered: " + kPath, L"1", L"1"}),
        {L"Pop", L"$1: 0", L"$2: 1",
         L"$3: refused: C:\\Tools\\other.exe: it holds neither "
         L"\"kestrelix.exe\" nor \"pavex.exe\""},
        Entries({L"second", L"first"}),
        {L"long", L"$0: 0"},
        Entries({longPath, L"1", longLine}),
    });
    EXPECT_EQ(run.lines, expected);
    EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe"));
  }
}

// A per-user registration and its removal by an installer of either target
// write and remove under HKEY_CURRENT_USER only: HKEY_LOCAL_MACHINE, in both
// of its views, is never written.
TEST_F(VelmoraNsisDllTest, ScriptsRegisterAndRemovePerUserUnderTheCurrentUser) {
  for (const std::wstring target : {L"x86", L"amd64"}) {
    SCOPED_TRACE(target);
    SetUp();
    EXPECT_EQ(RunScript(target, L"registeruser").lines,
              Joined({{L"RegisterUser"},
                      Entries({L"1", L"1", L"registered: " + kPath})}));
    EXPECT_EQ(AppPathsValue(HKEY_CURRENT_USER, L"pavex6.exe", L""), kPath);
    EXPECT_EQ(AppPathsValue(HKEY_CURRENT_USER, L"pavex6.exe", L"Path"),
              L"C:\\Program Files\\Pavex Tools");
    for (const REGSAM view :
         {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
      EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", view));
    }
    EXPECT_EQ(RunScript(target, L"unregisteruser").lines,
              Joined({{L"UnregisterUser"},
                      Entries({L"1", L"1", L"unregistered: " + kPath})}));
    EXPECT_TRUE(NoAppPathsKey(HKEY_CURRENT_USER, L"pavex6.exe"));
    for (const REGSAM view :
         {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
      EXPECT_TRUE(NoAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe", view));
    }
  }
}

}  // namespace
