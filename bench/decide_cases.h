#pragma once
// The decision cases (group "decide"): DecidePlatformPathFor, linked
// statically, on the decision's machine with a full install history and
// with none. Every trial must choose the machine's expected executable.
//
// Case keys: decide.full, decide.none.

#include <cstdint>

#include "bench/bench_environment.h"
#include "bench/support/run_record.h"

namespace kiv::bench {

void RunDecide(const BenchEnvironment& env, RunRecord& record, uint32_t trials, bool withHistory);

}  // namespace kiv::bench
