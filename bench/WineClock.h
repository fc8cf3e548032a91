// Timing for the benchmarks that run under Wine: the performance counter, and
// the median of repeated measurements.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace velmora {

// Microseconds on the performance counter, from an arbitrary start.
inline double Microseconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1e6 /
         static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace velmora
