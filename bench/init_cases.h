#pragma once
// The start-up cases: ClientInit + ClientUninit against the running steady
// platform (group "init"), and a cold ClientInit that starts the platform,
// in a helper process of its own (group "cold").
//
// Case keys: init.first, init.first_call, init.nested, init.nested_call,
// init.cold, init.cold_after_ready.

#include <cstdint>

#include "bench/bench_environment.h"
#include "bench/support/run_record.h"

namespace kiv::bench {

// trials pairs. Without nested the process holds no reference of its own,
// so each pair builds and destroys the whole session; nested, ClientInit
// only connects again.
void RunWarmInit(BenchEnvironment& env, RunRecord& record, uint32_t trials, bool nested);
// One trial; round names its trace and output files. The cold platform of
// the trial before must be gone, and this one's must leave after it.
void RunColdInit(BenchEnvironment& env, RunRecord& record, uint32_t round);

}  // namespace kiv::bench
