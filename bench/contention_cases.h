#pragma once
// The contention cases (group "contention"): ClientCommand3, or the bare
// protocol's command 3, from many callers at once, each calling for
// durationMs; per-call latency includes the wait for the call lock.
//
// Case keys: threads.<N>, bare_threads.<N>, procs.<P>x<T>.

#include <cstdint>

#include "bench/bench_environment.h"
#include "bench/support/run_record.h"

namespace kiv::bench {

// threads of this process; bare: through the bare protocol. keep false runs
// them (a failed call still counts) without keeping the figures.
void RunThreads(BenchEnvironment& env, RunRecord& record, int threads, bool bare, uint32_t durationMs, bool keep);
// processes helper processes of threadsEach threads, started together
// behind one gate.
void RunProcesses(BenchEnvironment& env, RunRecord& record, int processes, int threadsEach, uint32_t durationMs,
                  bool keep);

}  // namespace kiv::bench
