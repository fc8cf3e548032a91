// The cost of loading velmora.dll under Wine: LoadLibrary and FreeLibrary of
// it, beside the same of a minimal DLL built for the comparison, and of it
// again while SHELL32 is held loaded. This program imports from KERNEL32 and
// the C runtime only, so that otherwise loading velmora.dll loads SHELL32 too.
// Prints rows of the benchmark table (Markdown), medians.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BesideThisProgram.h"
#include "WineClock.h"

namespace velmora {
namespace {

constexpr int kRounds = 100;

// The median time of LoadLibrary and FreeLibrary of file, in milliseconds; a
// negative time when it does not load.
double TimeLoad(const std::wstring& file) {
  std::vector<double> samples;
  for (int round = 0; round < kRounds; ++round) {
    const double start = Microseconds();
    const HMODULE module = LoadLibraryW(file.c_str());
    if (module == nullptr) {
      return -1;
    }
    FreeLibrary(module);
    samples.push_back((Microseconds() - start) / 1000.0);
  }
  return Median(samples);
}

// file: the velmora.dll to load, a file name beside this program.
int Run(const std::wstring& file) {
  const double velmora = TimeLoad(BesideThisProgram(file));
  const double minimal = TimeLoad(BesideThisProgram(L"minimal.dll"));
  const HMODULE shell32 = LoadLibraryW(L"shell32.dll");
  const double withShell = TimeLoad(BesideThisProgram(file));
  if (velmora < 0 || minimal < 0 || shell32 == nullptr || withShell < 0) {
    std::fprintf(stderr, "a DLL did not load\n");
    return 1;
  }
  FreeLibrary(shell32);
  std::printf(
      "| LoadLibrary + FreeLibrary under Wine | velmora.dll %.2f ms | minimal "
      "DLL %.2f ms | | |\n",
      velmora, minimal);
  std::printf(
      "| the same, SHELL32 already loaded | velmora.dll %.2f ms | minimal DLL "
      "%.2f ms | | |\n",
      withShell, minimal);
  return 0;
}

}  // namespace
}  // namespace velmora

// LoadBench [FILE]: FILE is the velmora.dll to load, beside this program
// (velmora.dll when not given), such as a stripped copy of it.
int main(int argc, char** argv) {
  const std::string file = argc > 1 ? argv[1] : "velmora.dll";
  return velmora::Run(std::wstring(file.begin(), file.end()));
}
