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
// The library and the bare protocol from threads threads each, in slices
// that alternate between the two (which goes first turns with round), each
// side calling for durationMs in all: a slow spell of the machine falls on
// both alike, so their throughputs compare within the round.
void RunThreadsInterleaved(BenchEnvironment& env, RunRecord& record, int threads, uint32_t durationMs,
                           uint32_t round);
// processes helper processes of threadsEach threads, started together
// behind one gate.
void RunProcesses(BenchEnvironment& env, RunRecord& record, int processes, int threadsEach, uint32_t durationMs,
                  bool keep);

}  // namespace kiv::bench
