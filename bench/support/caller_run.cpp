/*
 * Runs one call in a loop on several threads, times each call with the performance counter and
 * adds up the results. Each thread writes only to its own CallerRun, which is merged after that
 * thread is joined, so no lock is needed.
 */
#include "bench/support/caller_run.h"

#include <algorithm>
#include <thread>

#include "bench/support/perf_clock.h"

namespace kiv::bench {

void CallerRun::Merge(const CallerRun& other) {
  calls += other.calls;
  errors += other.errors;
  // The starting values INT64_MAX and 0 give way to real stamps, so merging into an empty run
  // takes over the other's span.
  firstStart = std::min(firstStart, other.firstStart);
  lastEnd = std::max(lastEnd, other.lastEnd);
  callsPerThread.insert(callsPerThread.end(), other.callsPerThread.begin(), other.callsPerThread.end());
  samples.Append(other.samples);
}

double CallerRun::Seconds() const {
  if (lastEnd <= firstStart) return 0.0;
  return PerfMicroseconds(lastEnd - firstStart) / 1e6;
}

double CallerRun::CallsPerSecond() const {
  const double seconds = Seconds();
  return seconds > 0.0 ? static_cast<double>(calls) / seconds : 0.0;
}

double CallerRun::SmallestThreadShare() const {
  if (callsPerThread.empty() || calls == 0) return 0.0;
  // Counts of 30, 50 and 40 have a mean of 40, so the share is 0.75.
  const double mean = static_cast<double>(calls) / static_cast<double>(callsPerThread.size());
  return static_cast<double>(*std::min_element(callsPerThread.begin(), callsPerThread.end())) / mean;
}

CallerRun RunCallers(const std::function<bool()>& call, int threads, uint32_t durationMs, HANDLE gate,
                     const std::function<void()>& afterStart) {
  const int64_t durationTicks = static_cast<int64_t>(durationMs * 1000.0 * PerfTicksPerMicrosecond());
  std::vector<CallerRun> perThread(static_cast<size_t>(threads));
  std::vector<std::thread> running;
  running.reserve(perThread.size());
  for (CallerRun& mine : perThread) {
    running.emplace_back([&mine, &call, durationTicks, gate] {
      // Reserved up front, so that growing the vector never lands inside a
      // measured call.
      mine.samples.Reserve(200000);
      ::WaitForSingleObject(gate, INFINITE);
      const int64_t start = PerfNow();
      int64_t now = start;
      int64_t calls = 0;
      while (now - start < durationTicks) {
        // A call's start is the previous call's end stamp, so one counter read per call is enough,
        // and the loop's bookkeeping counts towards the next sample.
        const int64_t before = now;
        if (!call()) ++mine.errors;
        now = PerfNow();
        mine.samples.Add(PerfMicroseconds(now - before));
        ++calls;
      }
      mine.calls = calls;
      mine.firstStart = start;
      mine.lastEnd = now;
      mine.callsPerThread.push_back(calls);
    });
  }
  // Must come before the joins: if this opens the gate, joining first would wait forever.
  afterStart();
  CallerRun total;
  for (size_t i = 0; i < running.size(); ++i) {
    running[i].join();
    total.Merge(perThread[i]);
  }
  return total;
}

}  // namespace kiv::bench
