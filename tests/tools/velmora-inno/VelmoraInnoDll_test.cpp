// velmora-inno.dll as it ships, the install tree's copy, called as a script's
// external declarations call it, from this program: its documented answers
// for each outcome, with the registry read back, VelmoraInnoLines with a
// buffer that the caller owns, sized to the text, one unit short or more,
// and a guard unit after it that the call must leave alone, and its answer
// when memory runs out at any of its allocations.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "AppPathsKeys.h"
#include "ImportTable.h"
#include "MallocFailure.h"
#include "RefusingKey.h"

namespace {

// The entries as docs/installers.md declares them: stdcall, the path as
// UTF-16, flags, sizes and results 32-bit.
using CallEntry = INT(WINAPI*)(LPCWSTR path, INT perUser, INT uninstaller);
using LinesEntry = INT(WINAPI*)(LPWSTR buffer, INT size);

const std::wstring kPath = L"C:\\Program Files\\Pavex Tools\\pavex.exe";
constexpr wchar_t kGuard = L'#';

class VelmoraInnoDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dll = LoadLibraryW(L"bin\\velmora-inno.dll");
    ASSERT_NE(dll, nullptr) << "velmora-inno.dll did not load";
    registerPath = Resolve<CallEntry>("VelmoraInnoRegister");
    unregisterPath = Resolve<CallEntry>("VelmoraInnoUnregister");
    lines = Resolve<LinesEntry>("VelmoraInnoLines");
  }

  void SetUp() override { TearDown(); }

  void TearDown() override {
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
    RemoveAppPathsKey(HKEY_CURRENT_USER, L"pavex6.exe");
  }

  template <typename Entry>
  static Entry Resolve(const char* name) {
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(dll, name)));
    EXPECT_NE(entry, nullptr) << name << " is not exported";
    return entry;
  }

  // The last call's lines, read with a buffer of room units, and a guard
  // unit after it: what the entry answered, and the buffer afterwards with
  // the guard.
  static std::pair<INT, std::wstring> Lines(INT room) {
    std::wstring buffer(static_cast<std::size_t>(room) + 1, kGuard);
    const INT length = lines(buffer.data(), room);
    return {length, buffer};
  }

  static HMODULE dll;
  static CallEntry registerPath;
  static CallEntry unregisterPath;
  static LinesEntry lines;
};

HMODULE VelmoraInnoDllTest::dll = nullptr;
CallEntry VelmoraInnoDllTest::registerPath = nullptr;
CallEntry VelmoraInnoDllTest::unregisterPath = nullptr;
LinesEntry VelmoraInnoDllTest::lines = nullptr;

// Each documented answer, for what the registry holds before the call, with
// the registry read back after it.
TEST_F(VelmoraInnoDllTest, EachCallAnswersAsDocumented) {
  enum class Before { kNothing, kOwnKey, kOtherPath, kRefusingKey };
  const struct {
    const char* what;
    bool unregister;
    bool perUser;
    std::wstring path;
    Before before;
    INT answer;
    // What the pavex6.exe key's default value is afterwards, in the root of
    // the call.
    std::optional<std::wstring> after;
  } cases[] = {
      {"registered", false, false, kPath, Before::kNothing, 0, kPath},
      {"registered per user", false, true, kPath, Before::kNothing, 0, kPath},
      {"not written", false, false, kPath, Before::kRefusingKey, 1,
       std::nullopt},
      {"refused", false, false, L"C:\\Tools\\Pavex.exe", Before::kNothing, 2,
       std::nullopt},
      {"longer than 259 units", false, false,
       L"C:\\" + std::wstring(247, L'x') + L"\\pavex.exe", Before::kNothing, 3,
       std::nullopt},
      {"unregistered", true, false, kPath, Before::kOwnKey, 5, std::nullopt},
      {"unregistered per user", true, true, kPath, Before::kOwnKey, 5,
       std::nullopt},
      {"there was no key", true, false, kPath, Before::kNothing, 6,
       std::nullopt},
      {"left alone", true, false, kPath, Before::kOtherPath, 7,
       L"C:\\Other\\pavex.exe"},
      {"not removed", true, false, kPath, Before::kRefusingKey, 8, kPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    const HKEY root = c.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (c.before == Before::kOwnKey) {
      PutAppPathsValue(root, L"pavex6.exe", L"", REG_SZ, kPath + L'\0');
    } else if (c.before == Before::kOtherPath) {
      PutAppPathsValue(root, L"pavex6.exe", L"", REG_SZ,
                       L"C:\\Other\\pavex.exe" + std::wstring(1, L'\0'));
    }
    {
      const std::optional<RefusingKey> refusing =
          c.before == Before::kRefusingKey
              ? std::optional<RefusingKey>(
                    std::in_place,
                    c.unregister ? std::optional(kPath) : std::nullopt, root)
              : std::nullopt;
      const CallEntry entry = c.unregister ? unregisterPath : registerPath;
      EXPECT_EQ(entry(c.path.c_str(), c.perUser ? 1 : 0, 0), c.answer);
    }
    EXPECT_EQ(AppPathsValue(root, L"pavex6.exe", L""), c.after);
  }
}

// The lines' text whole, cut to the buffer's room less one with a NUL after
// it, or nothing; the answer is the text's length in each case, and nothing is
// written past the room given.
TEST_F(VelmoraInnoDllTest, LinesFillOnlyTheRoomTheCallerGives) {
  ASSERT_EQ(registerPath(L"C:\\Tools\\other.exe", 0, 0), 2);
  const std::wstring text =
      L"refused: C:\\Tools\\other.exe: it holds neither \"kestrelix.exe\" nor "
      L"\"pavex.exe\"";
  const INT length = static_cast<INT>(text.size());
  const std::wstring guard(1, kGuard);
  const std::wstring nul(1, L'\0');
  const struct {
    const char* what;
    INT room;
    std::wstring buffer;  // afterwards, the guard unit included
  } cases[] = {
      {"room for the text and its NUL", length + 1, text + nul + guard},
      {"room for the text alone", length,
       text.substr(0, text.size() - 1) + nul + guard},
      {"one unit less", length - 1,
       text.substr(0, text.size() - 2) + nul + guard},
      {"room for the NUL alone", 1, nul + guard},
      {"no room", 0, guard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [answer, buffer] = Lines(c.room);
    EXPECT_EQ(answer, length);
    EXPECT_EQ(buffer, c.buffer);
  }
  EXPECT_EQ(lines(nullptr, 0), length) << "with no buffer";
}

// The lines that the last call left, whole.
std::wstring LastLines(LinesEntry lines) {
  std::wstring text(static_cast<std::size_t>(lines(nullptr, 0)) + 1, L'\0');
  lines(text.data(), static_cast<INT>(text.size()));
  text.pop_back();
  return text;
}

// Each of the DLL's allocations in one call fails in turn, through its own
// import of msvcrt's malloc, alone or with every allocation after it (the
// heap exhausted; then also with the DLL loaded afresh for each call, so that
// each failure is the first that its statically linked runtime meets, as in a
// Setup that never threw before): the call answers as when memory suffices,
// 9 (memory ran out) with its line when memory allowed it, or none, or 1
// (not written) with the core's line that says memory ran out.
TEST_F(VelmoraInnoDllTest, RunningOutOfMemoryAnywhereIsAnAnswer) {
  const auto redirect = [] {
    EXPECT_TRUE(ReplaceImport(dll, "msvcrt.dll", "malloc",
                              reinterpret_cast<const void*>(&FailingMalloc)))
        << "velmora-inno.dll does not import malloc from msvcrt.dll";
  };
  const std::wstring outOfMemory = L"memory ran out; the call did not finish";
  for (const FailureSweep sweep : kFailureSweeps) {
    redirect();
    for (const bool unregister : {false, true}) {
      SCOPED_TRACE(
          Described(sweep) + ", " +
          (unregister ? "VelmoraInnoUnregister" : "VelmoraInnoRegister"));
      // One call, allocation n failing by the sweep's model when n is
      // given; a removal's registration before it meets no failure.
      const auto call = [&](std::optional<std::size_t> n) {
        TearDown();
        if (unregister) {
          EXPECT_EQ(registerPath(kPath.c_str(), 0, 0), 0);
        }
        if (n) {
          ArmMallocFailure(sweep.model, *n);
        }
        const INT result =
            (unregister ? unregisterPath : registerPath)(kPath.c_str(), 0, 0);
        mallocFailure.armed = false;
        return result;
      };
      const INT expected = call(std::nullopt);
      const std::wstring expectedLines = LastLines(lines);
      std::size_t failures = 0;
      for (std::size_t n = 0;; ++n) {
        if (sweep.freshLoad) {
          FreeLibrary(dll);
          ASSERT_EQ(GetModuleHandleW(L"velmora-inno.dll"), nullptr);
          SetUpTestSuite();
          redirect();
        }
        const INT result = call(n);
        const std::wstring text = LastLines(lines);
        if (!mallocFailure.happened) {
          EXPECT_EQ(result, expected) << "no failure, at allocation " << n;
          EXPECT_EQ(text, expectedLines) << "no failure, at allocation " << n;
          break;
        }
        ++failures;
        // Memory ran out (9) with its line when memory allowed it, or
        // accepted but not written (1) in the core's words for it.
        const bool outOfMemoryAnswer =
            (result == 9 && (text == outOfMemory || text.empty())) ||
            (result == 1 && text.find(L"memory ran out") != std::wstring::npos);
        EXPECT_TRUE(outOfMemoryAnswer ||
                    (result == expected && text == expectedLines))
            << "allocation " << n << ": " << result << " "
            << testing::PrintToString(text);
      }
      EXPECT_GT(failures, 2u) << "allocations that failed";
    }
  }
}

}  // namespace
