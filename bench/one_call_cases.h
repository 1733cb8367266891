#pragma once
// The one-at-a-time cases (group "calls"): the bare protocol, the library's
// ClientCommand3 and ClientCommand1, and the named pipe both ways, one call
// of each case in turn, starting one case later each time, so that every
// case meets the machine in the same moods.
//
// Case keys: bare.cmd3, lib.cmd3, pipe.transact, pipe.write_read, bare.cmd1,
// lib.cmd1.

#include <cstdint>

#include "bench/bench_environment.h"
#include "bench/support/run_record.h"

namespace kiv::bench {

// calls per case; keep false runs them (a failed call still counts) without
// keeping the samples.
void RunSideBySide(BenchEnvironment& env, RunRecord& record, uint32_t calls, bool keep);

}  // namespace kiv::bench
