#pragma once
// The steps whose kernel requests scripts/count-requests.sh counts: each
// runs between two marks on the calling thread, opens of made-up mutex names
// MARK-<step>-begin and MARK-<step>-end that a wineserver trace (-d1) shows.
// Each step runs several times, so that the count can take the quietest.
//
//   call           one ClientCommand3, session held (this thread: the
//                  client; every other thread in between: the platform)
//   init_held      ClientInit with the session already held
//   init_built     ClientInit that builds the session (no history)
//   decide_none    the decision without an install history
//   decide_full    the decision with the full install history; the record
//                  count is printed as "requests.history_records N"
//   install_dir    the installation data directory, as an unpinned
//                  decision without a given history file reads it

#include "bench/bench_environment.h"
#include "bench/support/run_record.h"

namespace kiv::bench {

void RunRequestSteps(BenchEnvironment& env, RunRecord& record);

}  // namespace kiv::bench
