#include "MallocFailure.h"

#include <cstdlib>

thread_local MallocFailure mallocFailure;

std::string Described(FailureModel model) {
  return model == FailureModel::OneAllocation
             ? "one allocation fails"
             : "every allocation fails from one on";
}

std::string Described(FailureSweep sweep) {
  return Described(sweep.model) + (sweep.freshLoad ? ", loaded afresh" : "");
}

void ArmMallocFailure(FailureModel model, std::size_t n) {
  mallocFailure = {true, false, n, model == FailureModel::AllFromThenOn};
}

void* __cdecl FailingMalloc(std::size_t size) {
  MallocFailure& state = mallocFailure;
  if (state.armed) {
    if (state.happened) {
      if (state.lasting) {
        return nullptr;
      }
    } else if (state.remaining == 0) {
      state.happened = true;
      return nullptr;
    } else {
      --state.remaining;
    }
  }
  return std::malloc(size);
}
