// velmora-msi.dll's part of an MSI custom action under Wine, apart from the
// custom-action server that msiexec starts for every DLL action: its entries
// called in this process with an installer session of an empty package, on
// the real registry and shell, beside what an action of the package's own
// would do for the same change (its two writes and one SHChangeNotify, or
// its removal and one SHChangeNotify). The two are taken in turn, so that
// the registry's and the shell's drift falls on both alike. Prints rows of
// the benchmark table (Markdown): medians per call, and of the differences.
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CustomActionHost.h"
#include "WineClock.h"

namespace velmora {
namespace {

constexpr int kRounds = 6;
constexpr int kCallsPerRound = 30;
const wchar_t kKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";
const std::wstring kPath = L"C:\\Program Files\\Pavex\\pavex.exe";
const std::wstring kFolder = L"C:\\Program Files\\Pavex";

void Write(HKEY key, const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key, name, 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// What a package's own action writes for the path: the key, its two values,
// and one notification.
void OwnRegistration() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &key, nullptr) == ERROR_SUCCESS) {
    Write(key, L"", kPath);
    Write(key, L"Path", kFolder);
    RegCloseKey(key);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void OwnRemoval() {
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

struct Row {
  const char* what;
  std::vector<double> velmora;
  std::vector<double> own;
  std::vector<double> extra;
};

template <typename Call>
double Timed(Call call) {
  const double start = Microseconds();
  call();
  return Microseconds() - start;
}

void Print(const Row& row) {
  std::printf(
      "| velmora-msi.dll %s, in the custom-action server (its start not "
      "counted) | %.2f ms | own action: %.2f ms | +%.2f ms | |\n",
      row.what, Median(row.velmora) / 1000, Median(row.own) / 1000,
      Median(row.extra) / 1000);
}

}  // namespace
}  // namespace velmora

int main() {
  using namespace velmora;
  CustomActionHost installer;
  const HMODULE dll = LoadLibraryW(L"velmora-msi.dll");
  if (!installer.Ready() || dll == nullptr) {
    std::fprintf(stderr, "MsiActionBench: no session or no velmora-msi.dll\n");
    return 1;
  }
  Row registering{"VelmoraRegister", {}, {}, {}};
  Row removing{"VelmoraUnregister", {}, {}, {}};
  for (int round = 0; round < kRounds; ++round) {
    for (int call = 0; call < kCallsPerRound; ++call) {
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
      const double velmora =
          Timed([&] { installer.Call(dll, "VelmoraRegister", kPath); });
      const double removal =
          Timed([&] { installer.Call(dll, "VelmoraUnregister", kPath); });
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
      const double own = Timed(OwnRegistration);
      const double ownRemoval = Timed(OwnRemoval);
      registering.velmora.push_back(velmora);
      registering.own.push_back(own);
      registering.extra.push_back(velmora - own);
      removing.velmora.push_back(removal);
      removing.own.push_back(ownRemoval);
      removing.extra.push_back(removal - ownRemoval);
    }
  }
  Print(registering);
  Print(removing);
  FreeLibrary(dll);
  return 0;
}
