#pragma once
// The run's results as scripts/bench.sh takes them: on stdout the tables,
// the goals and, last, one "key value" figure per line (goals.missed the
// last of them). With an output folder the same texts go to tables.md,
// goals.md and figures.txt there, and the latency distribution of each
// charted case to cdf-<case>.dat ("microseconds fraction" lines).

#include <filesystem>

#include "bench/support/bench_report.h"

namespace kiv::bench {

// outDir empty: stdout only. False (after saying so) when the output folder
// cannot be written.
bool ReportResults(const BenchResults& results, const std::filesystem::path& outDir);

}  // namespace kiv::bench
