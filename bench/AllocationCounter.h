// Counts heap allocations. A program that links AllocationCounter.cpp has its
// global operator new replaced by one that counts each call and then takes
// the memory from malloc, as the runtime's own does.
#pragma once

#include <cstddef>

namespace velmora {

// Allocations made through operator new since the program started.
std::size_t AllocationCount();

}  // namespace velmora
