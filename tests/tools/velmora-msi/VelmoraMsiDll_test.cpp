// velmora-msi.dll as it ships and as msiexec uses it: the install tree's copy,
// loaded by the Windows loader, each entry called with an installer session
// whose CustomActionData holds the path, run as velmora.wxi has it run
// (MsiGetMode answers as msiexec's does in a deferred or rollback action;
// the packages under msiexec show the real answers). Its registry functions
// (its imports from advapi32) and its shell notification are redirected to the
// recording host, so that its calls can be set beside those of the install
// tree's velmora.dll, driven through the recording host's table for the same
// path. Runs in the install tree's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppPathsKeys.h"
#include "BesideThisProgram.h"
#include "CallRecording.h"
#include "CustomActionHost.h"
#include "ExpectedCalls.h"
#include "PeFile.h"
#include "RecordingHost.h"
#include "RegistryRedirect.h"
#include "ShellNotifications.h"

namespace velmora {
namespace {

using Calls = std::vector<std::string>;

const std::wstring kPavex = L"C:\\Program Files\\Pavex Tools\\pavex.exe";
const std::wstring kPavexFolder = L"C:\\Program Files\\Pavex Tools";
const std::u16string kPavexKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";

template <typename Function>
Function Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

std::u16string Text16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

class VelmoraMsiDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    msiDll = LoadLibraryW(L"bin\\velmora-msi.dll");
    ASSERT_NE(msiDll, nullptr) << "bin\\velmora-msi.dll did not load";
    velmoraDll = LoadLibraryW(L"bin\\velmora.dll");
    ASSERT_NE(velmoraDll, nullptr) << "bin\\velmora.dll did not load";
    // The registry functions that velmora-msi.dll imports reach the recording
    // host instead, as velmora.dll's table entries do.
    ASSERT_EQ(RedirectRegistryToRecordingHost(msiDll), "")
        << "is not imported by velmora-msi.dll";
    ASSERT_TRUE(RecordShellNotificationsOf(msiDll))
        << "velmora-msi.dll does not import SHChangeNotify";
    ASSERT_TRUE(RecordShellNotificationsOf(velmoraDll))
        << "velmora.dll does not import SHChangeNotify";
    installer = new CustomActionHost;
    ASSERT_TRUE(installer->Ready());
    // A copy, whose imports reach the real registry and shell32.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    copy = std::wstring(folder) + L"velmora-msi-copy.dll";
    ASSERT_TRUE(CopyFileW(L"bin\\velmora-msi.dll", copy.c_str(), FALSE));
    onTheRegistry = LoadLibraryW(copy.c_str());
    ASSERT_NE(onTheRegistry, nullptr);
  }

  static void TearDownTestSuite() {
    if (onTheRegistry != nullptr) {
      FreeLibrary(onTheRegistry);
      DeleteFileW(copy.c_str());
    }
    delete installer;
    if (velmoraDll != nullptr) {
      FreeLibrary(velmoraDll);
    }
    if (msiDll != nullptr) {
      FreeLibrary(msiDll);
    }
  }

  // Calls entry of module (velmora-msi.dll or a copy) with path as its
  // CustomActionData: its result.
  static UINT Call(const char* entry, const std::wstring& path,
                   HMODULE module = msiDll) {
    return installer->Call(module, entry, path);
  }

  // velmora.dll's calls for path on host: ExtInit with the recording host's
  // table, ExtSet, ExtShut.
  static BOOL VelmoraDllSet(const std::wstring& path) {
    const auto init = Resolve<ExtInitFunction>(velmoraDll, "ExtInit");
    const auto set = Resolve<ExtSetFunction>(velmoraDll, "ExtSet");
    const auto shut = Resolve<ExtShutFunction>(velmoraDll, "ExtShut");
    const HostRegistryTable table = RecordingHost::Table();
    EXPECT_EQ(init(&table), 1);
    const BOOL accepted = set(path.c_str());
    EXPECT_EQ(shut(), 1);
    return accepted;
  }

  static HMODULE msiDll;
  static HMODULE velmoraDll;
  static std::wstring copy;
  static HMODULE onTheRegistry;
  static CustomActionHost* installer;
};

HMODULE VelmoraMsiDllTest::msiDll = nullptr;
std::wstring VelmoraMsiDllTest::copy;
HMODULE VelmoraMsiDllTest::onTheRegistry = nullptr;
HMODULE VelmoraMsiDllTest::velmoraDll = nullptr;
CustomActionHost* VelmoraMsiDllTest::installer = nullptr;

// velmora-msi.dll's file, as the install tree ships it.
class VelmoraMsiDllImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll.Loaded()) << "cannot read bin\\velmora-msi.dll";
  }

  PeFile dll{L"bin\\velmora-msi.dll"};
};

TEST_F(VelmoraMsiDllImageTest, IsAPe32I386DllWithAslrAndDep) {
  const IMAGE_NT_HEADERS32& headers = dll.Headers();
  EXPECT_EQ(headers.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_NE(headers.FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
  EXPECT_EQ(headers.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  const WORD flags = headers.OptionalHeader.DllCharacteristics;
  EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0);
  EXPECT_NE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0);
  // Without relocations the loader could not move it: ASLR in name only.
  EXPECT_NE(dll.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0u);
}

TEST_F(VelmoraMsiDllImageTest, ExportsExactlyTheThreeEntriesUndecorated) {
  const IMAGE_DATA_DIRECTORY& directory =
      dll.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(directory.Size, 0u);
  const auto& exports =
      dll.At<IMAGE_EXPORT_DIRECTORY>(dll.Offset(directory.VirtualAddress));
  std::set<std::string> named;
  for (const auto& [name, ordinal] : dll.NamedExports()) {
    named.insert(name);
  }
  EXPECT_EQ(named,
            (std::set<std::string>{"VelmoraRegister", "VelmoraRegisterRollback",
                                   "VelmoraUnregister"}));
  EXPECT_EQ(exports.NumberOfFunctions, named.size());
}

// What msiexec's custom-action server loads it into may hold nothing but the
// system: it brings its runtimes with it.
TEST_F(VelmoraMsiDllImageTest, ImportsOnlyFromTheSystemsOwnDlls) {
  const std::vector<IMAGE_IMPORT_DESCRIPTOR> imports = dll.Imports();
  ASSERT_FALSE(imports.empty());
  const std::set<std::string> system = {"advapi32.dll", "kernel32.dll",
                                        "msi.dll", "msvcrt.dll", "shell32.dll"};
  for (const IMAGE_IMPORT_DESCRIPTOR& descriptor : imports) {
    const std::string module = dll.ModuleName(descriptor);
    EXPECT_TRUE(system.count(module)) << "imports from " << module;
  }
}

// The read-back that follows an accepted path's calls: for each value that
// the calls wrote (the default value, then Path when the path has a folder),
// the key opened for reading it, as the next key handle the host gives out
// after the calls made so far, the value read and the key closed again; then
// the key opened as itself (REG_OPTION_OPEN_LINK), to tell whether it is a
// registry link, whose target its value SymbolicLinkValue would be.
Calls ReadBackCalls(const Calls& before, const std::wstring& exeName,
                    const std::wstring& path,
                    const std::optional<std::wstring>& folder) {
  std::uintptr_t handle = 0x1000;
  for (const std::string& call : before) {
    if (call.find(") -> 0 key ") != std::string::npos) {
      handle += 4;
    }
  }
  std::vector<std::pair<std::string, std::size_t>> values = {{"", path.size()}};
  if (folder) {
    values.push_back({"Path", folder->size()});
  }
  Calls calls;
  for (const auto& [name, length] : values) {
    const std::string key = HandleText(handle);
    handle += 4;
    calls.push_back("OpenKey(HKLM, '" + Narrow(AppPathsKeyPath(exeName)) +
                    "', 0, 0x1, &null) -> 0 key " + key);
    calls.push_back("QueryValue(" + key + ", '" + name +
                    "', null, &0, data, &522) -> 0 type 1 size " +
                    std::to_string((length + 1) * 2));
    calls.push_back("CloseKey(" + key + ") -> 0");
  }
  const std::string key = HandleText(handle);
  calls.push_back("OpenKey(HKLM, '" + Narrow(AppPathsKeyPath(exeName)) +
                  "', 8, 0x1, &null) -> 0 key " + key);
  calls.push_back("QueryValue(" + key +
                  ", 'SymbolicLinkValue', null, &0, data, &522) -> 2");
  calls.push_back("CloseKey(" + key + ") -> 0");
  return calls;
}

// For each path, VelmoraRegister makes the very calls that velmora.dll makes,
// in the same order, with the same arguments, results and shell notification,
// on a registry that holds the same to begin with; then it reads the default
// value back.
TEST_F(VelmoraMsiDllTest, RegisterMakesVelmoraDllsCallsForTheSamePath) {
  struct Case {
    const char* what;
    std::wstring path;
    std::wstring exeName;
    std::optional<std::wstring> folder;  // the Path read back, if any
    bool registered;  // holds the pavex6.exe key's values already
    UINT result;
  };
  const Case cases[] = {
      {"a path with a folder", kPavex, L"pavex6.exe", kPavexFolder, false,
       ERROR_SUCCESS},
      {"a path registered already", kPavex, L"pavex6.exe", kPavexFolder, true,
       ERROR_SUCCESS},
      {"the other name", L"C:\\Kestrel Tools\\kestrelix.exe", L"kestrelix.exe",
       L"C:\\Kestrel Tools", false, ERROR_SUCCESS},
      {"a name without a folder", L"pavex.exe", L"pavex6.exe", std::nullopt,
       false, ERROR_SUCCESS},
      {"both names in one path", L"C:\\pavex.exe\\kestrelix.exe", L"pavex6.exe",
       L"C:\\pavex.exe", false, ERROR_SUCCESS},
      {"a path of 259 code units",
       L"C:\\" + std::wstring(246, L'x') + L"\\pavex.exe", L"pavex6.exe",
       L"C:\\" + std::wstring(246, L'x'), false, ERROR_SUCCESS},
      {"a name in other letter case", L"C:\\Tools\\Pavex.exe", L"pavex6.exe",
       std::nullopt, false, ERROR_INSTALL_FAILURE},
      {"a path of 260 code units",
       L"C:\\" + std::wstring(247, L'x') + L"\\pavex.exe", L"pavex6.exe",
       std::nullopt, false, ERROR_INSTALL_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto prepare = [&c](RecordingHost& host) {
      if (c.registered) {
        host.PutValue(kPavexKey, u"", {REG_SZ, TextBytes(Text16(c.path))});
        host.PutValue(kPavexKey, u"Path",
                      {REG_SZ, TextBytes(u"C:\\Program Files\\Pavex Tools")});
      }
    };
    Calls expected;
    {
      RecordingHost host;
      prepare(host);
      VelmoraDllSet(c.path);
      expected = host.Calls();
    }
    RecordingHost host;
    prepare(host);
    EXPECT_EQ(Call("VelmoraRegister", c.path), c.result);
    if (c.result == ERROR_SUCCESS) {
      const Calls readBack =
          ReadBackCalls(expected, c.exeName, c.path, c.folder);
      expected.insert(expected.end(), readBack.begin(), readBack.end());
    }
    EXPECT_EQ(host.Calls(), expected);
    EXPECT_EQ(host.OpenKeyCount(), 0u);
    EXPECT_EQ(expected.empty(), c.result != ERROR_SUCCESS)
        << "velmora.dll made calls for a refused path, or none for another";
  }
}

std::wstring Key(const wchar_t* name) {
  return L"HKEY_LOCAL_MACHINE\\" + AppPathsKeyPath(name);
}

// Each entry's result and the lines it logs where the table of outcomes does
// not reach: no path, the rollback, and a removal that the registry refuses,
// with the registry that it meets: the recording host's, on which nothing is
// removed (a removal goes through the real registry's own handles; the tests
// on the real registry and the packages under msiexec show it).
TEST_F(VelmoraMsiDllTest, EachEntryLogsWhatItDidAndWhy) {
  struct Case {
    const char* entry;
    std::wstring path;
    const char* registry;  // "empty", "other" (pavex6.exe registers another
                           // path), "denied" (SetValue refused) or "locked"
                           // (pavex6.exe registers the path, and OpenKey is
                           // refused)
    UINT result;
    std::vector<std::wstring> lines;
  };
  const std::wstring refused =
      L"refused: C:\\Tools\\Pavex.exe: it holds \"Pavex.exe\", not "
      L"\"pavex.exe\" (the names are matched with their letter case)";
  auto noPath = [](const std::wstring& entry) {
    return L"no path: CustomActionData is empty, since the package set the "
           L"property named after the action to nothing (velmora.wxi sets " +
           entry + L", the property of its action " + entry +
           L", to VelmoraPath, the installed executable's path, which formats "
           L"to nothing while the executable's component is not installed)";
  };
  const std::wstring leftAlone = L"left alone: " + kPavex + L": " +
                                 Key(L"pavex6.exe") +
                                 L" registers 'C:\\Other\\pavex.exe' instead";
  const std::wstring notRemoved = L"not removed: " + kPavex + L": OpenKey '" +
                                  Key(L"pavex6.exe") +
                                  L"' failed: Access denied. (5)";
  const std::wstring lockedAdvice =
      L"advice: the permissions of " + Key(L"pavex6.exe") +
      L" refused access, though the installation runs elevated: give this "
      L"user full control of that key (in regedit: Permissions), then run the "
      L"installation again";
  const std::wstring noKey =
      L"not registered: " + kPavex + L": there is no " + Key(L"pavex6.exe");
  const Case cases[] = {
      {"VelmoraRegister",
       L"",
       "empty",
       ERROR_INSTALL_FAILURE,
       {L"VelmoraRegister: " + noPath(L"VelmoraRegister")}},
      {"VelmoraRegister",
       kPavex,
       "denied",
       ERROR_INSTALL_FAILURE,
       {L"VelmoraRegister: not written: " + kPavex +
            L": SetValue '' (the default value) failed: Access denied. (5)",
        L"VelmoraRegister: not written: " + kPavex +
            L": SetValue 'Path' failed: Access denied. (5)",
        L"VelmoraRegister: advice: the permissions of a key refused access, "
        L"though the installation runs elevated: give this user full control "
        L"of that key (in regedit: Permissions), then run the installation "
        L"again"}},
      // The product can still be removed when its path formats to nothing.
      {"VelmoraUnregister",
       L"",
       "empty",
       ERROR_SUCCESS,
       {L"VelmoraUnregister: nothing removed: " +
        noPath(L"VelmoraUnregister")}},
      {"VelmoraRegisterRollback",
       L"",
       "empty",
       ERROR_SUCCESS,
       {L"VelmoraRegisterRollback: nothing removed: " +
        noPath(L"VelmoraRegisterRollback")}},
      {"VelmoraRegisterRollback",
       kPavex,
       "other",
       ERROR_SUCCESS,
       {L"VelmoraRegisterRollback: " + leftAlone}},
      {"VelmoraRegisterRollback",
       kPavex,
       "empty",
       ERROR_SUCCESS,
       {L"VelmoraRegisterRollback: " + noKey}},
      // A key that cannot be removed is in the log, and the product's
      // removal goes on.
      {"VelmoraUnregister",
       kPavex,
       "locked",
       ERROR_SUCCESS,
       {L"VelmoraUnregister: " + notRemoved,
        L"VelmoraUnregister: " + lockedAdvice}},
      {"VelmoraRegisterRollback",
       kPavex,
       "locked",
       ERROR_SUCCESS,
       {L"VelmoraRegisterRollback: " + notRemoved,
        L"VelmoraRegisterRollback: " + lockedAdvice}},
      // What was refused wrote nothing, so a rollback has nothing to undo.
      {"VelmoraRegisterRollback",
       L"C:\\Tools\\Pavex.exe",
       "empty",
       ERROR_SUCCESS,
       {L"VelmoraRegisterRollback: " + refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " with a registry " + c.registry +
                 ", path " + testing::PrintToString(c.path));
    RecordingHost host;
    if (std::string(c.registry) == "other") {
      host.PutValue(kPavexKey, u"",
                    {REG_SZ, TextBytes(u"C:\\Other\\pavex.exe")});
    } else if (std::string(c.registry) == "denied") {
      host.Fail(HostEntry::SetValue, RecordingHost::kEveryCall,
                ERROR_ACCESS_DENIED);
    } else if (std::string(c.registry) == "locked") {
      host.PutValue(kPavexKey, u"", {REG_SZ, TextBytes(Text16(kPavex))});
      host.Fail(HostEntry::OpenKey, RecordingHost::kEveryCall,
                ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(Call(c.entry, c.path), c.result);
    EXPECT_EQ(installer->Logged(), c.lines);
    EXPECT_EQ(host.OpenKeyCount(), 0u);
  }
}

// An entry that msiexec runs as something other than what velmora.wxi makes
// it (the guide's msibuild step forgotten, or a package of its own) fails
// the action, saying what to do, before it reads its path or the registry.
TEST_F(VelmoraMsiDllTest, AnEntryRunAsAnythingElseFailsSayingWhatToDo) {
  const std::wstring deferredOnly =
      L": runs only as a deferred action, in the installation's script with "
      L"its CustomActionData: set its Type to 3073 (Execute=\"deferred\" "
      L"Impersonate=\"no\"), as velmora.wxi does";
  const std::wstring rollbackOnly =
      L": runs only as a rollback action: set its Type to 3329 with the "
      L"msibuild command of the guide";
  struct Case {
    const char* entry;
    RunMode mode;
    const char* what;
    std::wstring line;
  };
  const Case cases[] = {
      {"VelmoraRegister", RunMode::kImmediate, "immediate",
       L"VelmoraRegister" + deferredOnly},
      {"VelmoraRegister", RunMode::kRollback, "on rollback",
       L"VelmoraRegister" + deferredOnly},
      {"VelmoraUnregister", RunMode::kImmediate, "immediate",
       L"VelmoraUnregister" + deferredOnly},
      {"VelmoraUnregister", RunMode::kRollback, "on rollback",
       L"VelmoraUnregister" + deferredOnly},
      {"VelmoraRegisterRollback", RunMode::kImmediate, "immediate",
       L"VelmoraRegisterRollback" + rollbackOnly},
      {"VelmoraRegisterRollback", RunMode::kDeferred, "deferred",
       L"VelmoraRegisterRollback" + rollbackOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " run " + c.what);
    RecordingHost host;
    host.PutValue(kPavexKey, u"", {REG_SZ, TextBytes(Text16(kPavex))});
    EXPECT_EQ(installer->Call(msiDll, c.entry, kPavex, c.mode),
              static_cast<UINT>(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(installer->Logged(), std::vector<std::wstring>{c.line});
    EXPECT_EQ(host.Calls(), Calls{}) << "it touched the registry";
  }
}

// On the real registry, each removal's calls as the process makes them: the
// key opened for its default value, then, for a key that registers the path,
// the key deleted and the shell told, once. The copy of the DLL makes them,
// where call-recorder.dll records its calls.
TEST_F(VelmoraMsiDllTest, ARemovalTellsTheShellAfterItDeletesTheKey) {
  const CallRecording recording;
  const HMODULE recorder =
      LoadLibraryW(BesideThisProgram(L"call-recorder.dll").c_str());
  ASSERT_NE(recorder, nullptr) << "call-recorder.dll did not load";
  const auto recordCalls = Resolve<BOOL(WINAPI*)()>(recorder, "RecordCalls");
  ASSERT_TRUE(recordCalls != nullptr && recordCalls());

  const std::string key = "'" + Narrow(AppPathsKeyPath(L"pavex6.exe")) + "'";
  // The key opened as itself, to be judged.
  const std::string open =
      "RegOpenKeyExW(HKLM, " + key + ", 0x1, REG_OPTION_OPEN_LINK) -> 0";
  // The key opened again, as itself, to be removed by that handle.
  char removal[16];
  std::snprintf(removal, sizeof removal, "0x%lx",
                static_cast<unsigned long>(DELETE | KEY_ENUMERATE_SUB_KEYS |
                                           KEY_QUERY_VALUE));
  const std::string openToRemove = "RegOpenKeyExW(HKLM, " + key + ", " +
                                   removal + ", REG_OPTION_OPEN_LINK) -> 0";
  struct Case {
    const char* entry;
    std::wstring registered;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"VelmoraUnregister",
       kPavex,
       {open, openToRemove, "SHChangeNotify(0x8000000, 0, null, null)"}},
      {"VelmoraRegisterRollback",
       kPavex,
       {open, openToRemove, "SHChangeNotify(0x8000000, 0, null, null)"}},
      {"VelmoraUnregister", L"C:\\Other\\pavex.exe", {open}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " of a key that registers " +
                 testing::PrintToString(c.registered));
    PutAppPathsValue(HKEY_LOCAL_MACHINE, L"pavex6.exe", L"", REG_SZ,
                     c.registered + L'\0');
    recording.Clear();
    EXPECT_EQ(Call(c.entry, kPavex, onTheRegistry), ERROR_SUCCESS);
    EXPECT_EQ(recording.CallsOf("velmora-msi-copy.dll"), c.calls);
    EXPECT_EQ(AppPathsKeyExists(HKEY_LOCAL_MACHINE, L"pavex6.exe"),
              c.registered != kPavex);
    RemoveAppPathsKey(HKEY_LOCAL_MACHINE, L"pavex6.exe");
  }
}

}  // namespace
}  // namespace velmora
