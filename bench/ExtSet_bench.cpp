// ExtSet through an instant host, beside its floor (StraightLineSet), in every
// case of BenchCases(): time per call, and heap allocations per call as the
// counter "allocs"; and one heap allocation with its release, for scale.
#include <benchmark/benchmark.h>

#include <string>

#include "AllocationCounter.h"
#include "BenchCase.h"
#include "HostRegistryTable.h"
#include "InstantHost.h"
#include "StraightLineSet.h"

namespace velmora {
namespace {

void CountAllocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(AllocationCount() - before),
                         benchmark::Counter::kAvgIterations);
}

void LibrarySet(benchmark::State& state, const BenchCase& c) {
  const HostRegistryTable table = InstantHostTable(c.valuesPresent);
  ExtInit(&table);
  const LPCWSTR path = HostText(c.path.c_str());
  const std::size_t before = AllocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtSet(path));
  }
  CountAllocations(state, before);
}

void FloorSet(benchmark::State& state, const BenchCase& c) {
  const HostRegistryTable table = InstantHostTable(c.valuesPresent);
  const LPCWSTR path = HostText(c.path.c_str());
  const std::size_t before = AllocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(StraightLineSet(table, path));
  }
  CountAllocations(state, before);
}

// One allocation and its release, of the size of a typical request string:
// the unit in which the library's own cost is counted.
void NewAndDelete(benchmark::State& state) {
  const std::size_t before = AllocationCount();
  for (auto _ : state) {
    char16_t* text = new char16_t[33];
    benchmark::DoNotOptimize(text);
    delete[] text;
  }
  CountAllocations(state, before);
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  for (const BenchCase& c : BenchCases()) {
    benchmark::RegisterBenchmark((std::string("ExtSet/") + c.name).c_str(),
                                 LibrarySet, c);
    benchmark::RegisterBenchmark((std::string("Floor/") + c.name).c_str(),
                                 FloorSet, c);
  }
  benchmark::RegisterBenchmark("Heap/new+delete", NewAndDelete);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
