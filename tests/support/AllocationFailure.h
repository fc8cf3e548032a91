// Running out of memory on demand. A program that links AllocationFailure.cpp
// has its global operator new replaced: while an AllocationFailure lives, the
// calling thread's allocation number n (counted from 0) throws std::bad_alloc.
// Other threads, and allocations inside an AllocationPause, are not counted.
#pragma once

#include <velmora.h>

#include <cstddef>

class AllocationFailure {
 public:
  explicit AllocationFailure(std::size_t n);
  ~AllocationFailure();
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  // Whether allocation number n was reached (and failed).
  bool Happened() const;
};

class AllocationPause {
 public:
  AllocationPause();
  ~AllocationPause();
  AllocationPause(const AllocationPause&) = delete;
  AllocationPause& operator=(const AllocationPause&) = delete;

 private:
  bool wasPaused;
};

// The recording host's table, with allocation failure paused inside every
// entry: only the library's own allocations fail, never the host's
// bookkeeping.
HostRegistryTable RecordingTableWithoutFailures();
