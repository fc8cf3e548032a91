#include "MallocFailure.h"

#include <cstdlib>

thread_local MallocFailure mallocFailure;

void* __cdecl FailingMalloc(std::size_t size) {
  MallocFailure& state = mallocFailure;
  if (state.armed && !state.happened) {
    if (state.remaining == 0) {
      state.happened = true;
      return nullptr;
    }
    --state.remaining;
  }
  return std::malloc(size);
}
