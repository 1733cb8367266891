#pragma once
// One run of the benchmark: the environment set up, a warm-up, the rounds,
// the environment taken down, and the results reported.
//
// Every case runs once per round, the rounds one after another and the
// contention runs of a round in an order that turns by one each round, so
// that a noisy spell of the machine touches every case alike.

#include "bench/bench_settings.h"

namespace kiv::bench {

// The program's exit code: 0 when every call, start and decision worked
// (whether the goals were met or not is in the figures), 1 when something
// failed or the results cannot be written, 2 for a native samples file
// without samples.
int RunBenchmark(const Settings& settings);

}  // namespace kiv::bench
