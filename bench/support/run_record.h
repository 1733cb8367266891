#pragma once
// What one run of the benchmark collects: the cases' results and the count
// of failures (a failed call, start or decision). A failure is said on
// stderr when it happens; the run goes on, and its exit code tells.

#include <string>

#include "bench/support/bench_report.h"

namespace kiv::bench {

class RunRecord {
 public:
  void Fail(const std::string& message);
  int failures() const { return failures_; }

  BenchResults results;

 private:
  int failures_ = 0;
};

}  // namespace kiv::bench
