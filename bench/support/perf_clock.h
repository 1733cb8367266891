#pragma once
// The machine's performance counter, which every process of one machine
// reads alike, so stamps taken in different processes compare directly.

#include <windows.h>

#include <cstdint>

namespace kiv::bench {

inline int64_t PerfNow() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}

inline double PerfTicksPerMicrosecond() {
  static const double ticksPerUs = [] {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e6;
  }();
  return ticksPerUs;
}

inline double PerfMicroseconds(int64_t ticks) { return static_cast<double>(ticks) / PerfTicksPerMicrosecond(); }

}  // namespace kiv::bench
