// A loaded DLL's malloc failing on demand: a test points the DLL's import of
// msvcrt's malloc at FailingMalloc (ReplaceImport), then arms mallocFailure.
// While it is armed on the calling thread, that thread's call number
// remaining (counted from 0) returns null, and happened is set; other threads
// are not counted.
#pragma once

#include <cstddef>

struct MallocFailure {
  bool armed = false;
  bool happened = false;
  std::size_t remaining = 0;
};

extern thread_local MallocFailure mallocFailure;

// malloc, or null when the armed failure strikes.
void* __cdecl FailingMalloc(std::size_t size);
