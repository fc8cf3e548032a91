// A loaded DLL's malloc failing on demand: a test points the DLL's import of
// msvcrt's malloc at FailingMalloc (ReplaceImport), then arms mallocFailure
// (ArmMallocFailure). While it is armed on the calling thread, that thread's
// call number remaining (counted from 0) returns null, and happened is set;
// when lasting, every later call returns null too, as when the heap has run
// out. Other threads are not counted.
#pragma once

#include <cstddef>
#include <string>

struct MallocFailure {
  bool armed = false;
  bool happened = false;
  std::size_t remaining = 0;
  bool lasting = false;
};

extern thread_local MallocFailure mallocFailure;

// The two ways in which memory runs out: one allocation fails and the next
// ones succeed (a passing shortage), or every allocation fails from one on
// (the heap is exhausted).
enum class FailureModel { OneAllocation, AllFromThenOn };
inline constexpr FailureModel kFailureModels[] = {FailureModel::OneAllocation,
                                                  FailureModel::AllFromThenOn};

// "one allocation fails" or "every allocation fails from one on".
std::string Described(FailureModel model);

// One sweep of a call's allocations: the model, and whether the DLL is loaded
// afresh for each call, so that each failure is the first that the DLL's
// statically linked runtime meets. The sweeps that the integrations' tests
// make: each model in one loaded DLL, and an exhausted heap in fresh ones.
struct FailureSweep {
  FailureModel model;
  bool freshLoad;
};
inline constexpr FailureSweep kFailureSweeps[] = {
    {FailureModel::OneAllocation, false},
    {FailureModel::AllFromThenOn, false},
    {FailureModel::AllFromThenOn, true}};

// The model's words, and ", loaded afresh" for fresh loads.
std::string Described(FailureSweep sweep);

// Arms the calling thread's failure at its allocation number n, by model.
void ArmMallocFailure(FailureModel model, std::size_t n);

// malloc, or null when the armed failure strikes.
void* __cdecl FailingMalloc(std::size_t size);
