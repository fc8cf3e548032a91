// velmora-dll-calls.exe: loads the velmora.dll beside it and runs a fixed
// table of cases through it, each on a fresh recording host, and writes for
// each case its name, what the export answered and every call that the DLL
// made through the table and to the shell, in order, one line each. Built by
// the 32- and the 64-bit build from this one source, its two outputs must be
// the same, line for line (same-calls.cmake): both DLLs make the same host
// calls with the same arguments, refuse the same paths and notify the shell
// alike. Exits 0 when it ran every case, 1 when the DLL did not load.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BesideThisProgram.h"
#include "ExpectedCalls.h"
#include "RecordingHost.h"
#include "ShellNotifications.h"

namespace velmora {
namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegDword = 4;
constexpr LSTATUS kAccessDenied = 5;
const std::u16string kPath = u"C:\\Program Files\\Pavex\\pavex.exe";
const std::u16string kKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";

struct Exports {
  ExtInitFunction init;
  ExtSetFunction set;
  ExtShutFunction shut;
};

// One case: its name, what it does to the host before the call, and the path
// (null for none).
struct Case {
  std::string name;
  std::function<void(RecordingHost&)> prepare;
  std::u16string path;
  bool nullPath = false;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const auto fresh = [](RecordingHost&) {};
  for (const AcceptedPath& accepted : kAcceptedPaths) {
    cases.push_back(
        {"accepted " + Printable(accepted.path), fresh, accepted.path});
  }
  for (const std::u16string& refused : kRefusedPaths) {
    cases.push_back({"refused " + Printable(refused.substr(0, 40)) + " (" +
                         std::to_string(refused.size()) + " units)",
                     fresh, refused});
  }
  cases.push_back({"null path", fresh, u"", true});
  cases.push_back({"values present",
                   [](RecordingHost& host) {
                     host.PutValue(kKey, u"", {kRegSz, TextBytes(kPath)});
                     host.PutValue(
                         kKey, u"Path",
                         {kRegSz, TextBytes(u"C:\\Program Files\\Pavex")});
                   },
                   kPath});
  cases.push_back({"values of another path present",
                   [](RecordingHost& host) {
                     host.PutValue(kKey, u"", {kRegSz, TextBytes(u"D:\\old")});
                     host.PutValue(kKey, u"Path", {kRegDword, {1, 0, 0, 0}});
                   },
                   kPath});
  const std::vector<std::pair<std::string, HostEntry>> entries = {
      {"CreateKey", HostEntry::CreateKey},
      {"OpenKey", HostEntry::OpenKey},
      {"SetValue", HostEntry::SetValue},
      {"QueryValue", HostEntry::QueryValue},
      {"CloseKey", HostEntry::CloseKey}};
  for (const auto& [name, entry] : entries) {
    for (const std::size_t occurrence : {std::size_t{0}, std::size_t{1}}) {
      const HostEntry failing = entry;
      cases.push_back({name + " #" + std::to_string(occurrence) + " denied",
                       [failing, occurrence](RecordingHost& host) {
                         host.Fail(failing, occurrence, kAccessDenied);
                       },
                       kPath});
    }
  }
  for (const HostEntry entry : {HostEntry::CreateKey, HostEntry::OpenKey}) {
    const std::string name =
        entry == HostEntry::CreateKey ? "CreateKey" : "OpenKey";
    cases.push_back({name + " denied with a stray key",
                     [entry](RecordingHost& host) {
                       host.FailWritingKey(entry, 0, kAccessDenied);
                     },
                     kPath});
    cases.push_back(
        {name + " succeeds with a null key",
         [entry](RecordingHost& host) { host.SucceedWithNullKey(entry, 0); },
         kPath});
  }
  cases.push_back(
      {"QueryValue answers a size beyond its buffer",
       [](RecordingHost& host) { host.AnswerRead(0, kRegSz, 0xFFFFFFFF, {}); },
       kPath});
  cases.push_back({"QueryValue answers an odd size",
                   [](RecordingHost& host) {
                     host.AnswerRead(0, kRegSz, 3, {'C', 0, ':'});
                   },
                   kPath});
  cases.push_back(
      {"QueryValue answers another type",
       [](RecordingHost& host) {
         host.AnswerRead(RecordingHost::kEveryCall, kRegDword, 4, {0, 0, 0, 0});
       },
       kPath});
  return cases;
}

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

void Run(const Exports& dll, const Case& c) {
  RecordingHost host;
  c.prepare(host);
  const BOOL result =
      dll.set(c.nullPath ? nullptr : reinterpret_cast<LPCWSTR>(c.path.c_str()));
  Print("case " + c.name + ": ExtSet -> " + std::to_string(result));
  for (const std::string& call : host.Calls()) {
    Print("  " + call);
  }
  Print("  open keys " + std::to_string(host.OpenKeyCount()) + ", bad closes " +
        std::to_string(host.BadCloses()));
}

}  // namespace
}  // namespace velmora

int main() {
  using namespace velmora;
  const HMODULE module =
      LoadLibraryW(BesideThisProgram(L"velmora.dll").c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "velmora.dll did not load\n");
    return 1;
  }
  const Exports dll = {
      reinterpret_cast<ExtInitFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "ExtInit"))),
      reinterpret_cast<ExtSetFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "ExtSet"))),
      reinterpret_cast<ExtShutFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "ExtShut")))};
  if (!dll.init || !dll.set || !dll.shut ||
      !RecordShellNotificationsOf(module)) {
    std::fprintf(stderr, "velmora.dll lacks an export or SHChangeNotify\n");
    return 1;
  }

  // Before ExtInit, and with a table that lacks one registry function: refused.
  Run(dll, {"before ExtInit", [](RecordingHost&) {}, kPath});
  HostRegistryTable table = RecordingHost::Table();
  table.CloseKey = nullptr;
  Print("ExtInit without CloseKey -> " + std::to_string(dll.init(&table)));
  Run(dll, {"table without CloseKey", [](RecordingHost&) {}, kPath});

  table = RecordingHost::Table();
  Print("ExtInit -> " + std::to_string(dll.init(&table)));
  for (const Case& c : Cases()) {
    Run(dll, c);
  }
  Print("ExtShut -> " + std::to_string(dll.shut()));
  Run(dll, {"after ExtShut", [](RecordingHost&) {}, kPath});
  return 0;
}
