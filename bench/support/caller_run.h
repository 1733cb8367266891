#pragma once
// Many callers of one library command at once: threads of this process
// that start together behind a gate and call for a fixed time each.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "bench/support/latency_stats.h"

namespace kiv::bench {

struct CallerRun {
  int64_t calls = 0;
  int64_t errors = 0;  // calls that reported a failure
  // Performance-counter stamps of the first call's start and the last
  // call's end over all threads; firstStart > lastEnd when nothing ran.
  int64_t firstStart = INT64_MAX;
  int64_t lastEnd = 0;
  std::vector<int64_t> callsPerThread;
  LatencySamples samples;  // microseconds per call

  void Merge(const CallerRun& other);
  double Seconds() const;
  double CallsPerSecond() const;
  // The fewest calls any thread made, as a fraction of the mean; 1 is fair.
  double SmallestThreadShare() const;
};

// Starts threads that wait on gate (a manual-reset event), then runs
// afterStart once they exist (it opens the gate, or tells another process
// that this one is ready). Each thread makes calls for durationMs counted
// from its own first one; call returns false for a failed call and must be
// safe to run on many threads at once.
CallerRun RunCallers(const std::function<bool()>& call, int threads, uint32_t durationMs, HANDLE gate,
                     const std::function<void()>& afterStart);

}  // namespace kiv::bench
