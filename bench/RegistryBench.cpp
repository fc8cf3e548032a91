// velmora.dll under Wine against the real registry: ExtSet with a table of the
// registry functions themselves, beside the floor (StraightLineSet) making the
// same Reg* calls directly, in the measured cases of BenchCases() that register
// a path. SHChangeNotify is counted apart: both the DLL's and this program's
// import of it go to a stub while they are timed, and the real call is timed
// on its own. Prints rows of the benchmark table (Markdown), medians.
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchCase.h"
#include "BesideThisProgram.h"
#include "ImportTable.h"
#include "StraightLineSet.h"
#include "WineClock.h"

namespace velmora {
namespace {

constexpr int kRounds = 500;
constexpr int kNotifications = 5;
const wchar_t kKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pavex6.exe";

void WINAPI IgnoreNotification(LONG, UINT, LPCVOID, LPCVOID) {}

// A measured call: ExtSet or the floor, on one path.
using Set = BOOL (*)(LPCWSTR path);

ExtSetFunction extSet = nullptr;
const HostRegistryTable kRegistry = {
    RegCreateKeyExW, RegOpenKeyExW, RegSetValueExW, RegQueryValueExW,
    nullptr,         nullptr,       RegCloseKey};

BOOL LibrarySet(LPCWSTR path) { return extSet(path); }
BOOL FloorSet(LPCWSTR path) { return StraightLineSet(kRegistry, path); }

struct Times {
  double library;
  double floor;
  double libraryOwn;
};

// The median time of one call of each, in microseconds, and the median of
// the difference between a library call and the floor's call after it: they
// are taken in turn, so that the registry's drift over the rounds falls on
// both alike. With values missing, the key is deleted, untimed, before every
// call; with values present, an untimed call writes them first.
Times TimeSets(const BenchCase& c) {
  const auto path = reinterpret_cast<LPCWSTR>(c.path.c_str());
  std::vector<double> library;
  std::vector<double> floor;
  std::vector<double> differences;
  if (c.valuesPresent) {
    LibrarySet(path);
  }
  for (int round = 0; round < kRounds; ++round) {
    for (const Set set : {LibrarySet, FloorSet}) {
      if (!c.valuesPresent) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
      }
      const double start = Microseconds();
      const BOOL result = set(path);
      (set == LibrarySet ? library : floor).push_back(Microseconds() - start);
      if (result != 1) {
        std::fprintf(stderr, "%s: not registered\n", c.name);
      }
    }
    differences.push_back(library.back() - floor.back());
  }
  return {Median(library), Median(floor), Median(differences)};
}

double TimeNotification() {
  std::vector<double> samples;
  for (int i = 0; i < kNotifications; ++i) {
    const double start = Microseconds();
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    samples.push_back(Microseconds() - start);
  }
  return Median(samples);
}

// The median time of one malloc and free of 66 bytes (a 32-unit text), in
// nanoseconds: what each of the library's allocations costs under Wine.
double TimeHeap() {
  constexpr int kBatch = 1000;
  std::vector<double> samples;
  for (int round = 0; round < 50; ++round) {
    const double start = Microseconds();
    for (int i = 0; i < kBatch; ++i) {
      void* volatile memory = std::malloc(66);
      std::free(memory);
    }
    samples.push_back((Microseconds() - start) * 1000.0 / kBatch);
  }
  return Median(samples);
}

int Run() {
  const HMODULE dll = LoadLibraryW(BesideThisProgram(L"velmora.dll").c_str());
  if (dll == nullptr) {
    std::fprintf(stderr, "velmora.dll did not load\n");
    return 1;
  }
  const auto extInit = reinterpret_cast<ExtInitFunction>(
      reinterpret_cast<void*>(GetProcAddress(dll, "ExtInit")));
  extSet = reinterpret_cast<ExtSetFunction>(
      reinterpret_cast<void*>(GetProcAddress(dll, "ExtSet")));
  const auto ignore = reinterpret_cast<const void*>(&IgnoreNotification);
  if (extInit == nullptr || extSet == nullptr || extInit(&kRegistry) != 1 ||
      !ReplaceImport(dll, "shell32.dll", "SHChangeNotify", ignore)) {
    std::fprintf(stderr, "velmora.dll lacks its exports or imports\n");
    return 1;
  }
  // The real call is timed first, before this program's import is redirected
  // too.
  const double notification = TimeNotification();
  if (!ReplaceImport(GetModuleHandleW(nullptr), "shell32.dll", "SHChangeNotify",
                     ignore)) {
    std::fprintf(stderr, "this program does not import SHChangeNotify\n");
    return 1;
  }

  for (const BenchCase& c : BenchCases()) {
    if (c.path == kRefusedPath) {
      continue;
    }
    const Times times = TimeSets(c);
    std::printf(
        "| ExtSet under Wine, real registry, %zu-unit path, values %s "
        "(notification apart) | %.0f us | %.0f us | library's own %.1f us, "
        "%.1f %% | |\n",
        c.path.size(), c.valuesPresent ? "present" : "missing", times.library,
        times.floor, times.libraryOwn,
        100.0 * times.libraryOwn / times.library);
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
  std::printf(
      "| malloc + free of 66 bytes under Wine (msvcrt, as the DLL's "
      "allocations) | %.0f ns | | | 1 |\n",
      TimeHeap());
  std::printf(
      "| SHChangeNotify(SHCNE_ASSOCCHANGED) under Wine, once per accepted "
      "path | %.1f ms | | | |\n",
      notification / 1000.0);
  FreeLibrary(dll);
  return 0;
}

}  // namespace
}  // namespace velmora

int main() { return velmora::Run(); }
