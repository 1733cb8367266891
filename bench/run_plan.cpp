/*
 * Drives a whole benchmark run: optional imported samples, environment setup, an unrecorded
 * warm-up, then the rounds, teardown and the report. A single RunRecord passes through all of it
 * and collects both samples and failures. Within a round the groups run in a fixed order, while
 * the round number varies the order inside some of them.
 */
#include "bench/run_plan.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_environment.h"
#include "bench/contention_cases.h"
#include "bench/decide_cases.h"
#include "bench/init_cases.h"
#include "bench/load_cases.h"
#include "bench/one_call_cases.h"
#include "bench/request_cases.h"
#include "bench/run_output.h"
#include "bench/support/console.h"
#include "bench/support/run_record.h"
#include "harness/client_app_folder.h"

namespace kiv::bench {
namespace {

// The latency and contention cases once, untimed, so that the first round
// finds caches, code and the platform warm.
void WarmUp(BenchEnvironment& env, RunRecord& record, const Settings& settings) {
  // At most 200 calls per case: a setting of 50 warms up with 50, one of 1000 with 200. The
  // samples are dropped, but a failed call still fails the run.
  RunSideBySide(env, record, std::min<uint32_t>(settings.calls, 200), false);
  RunThreads(env, record, 4, false, settings.durationMs, false);
}

// load is null when the group does not run.
void RunRound(BenchEnvironment& env, RunRecord& record, const Settings& settings, LoadCases* load, uint32_t round) {
  if (settings.Runs("calls")) RunSideBySide(env, record, settings.calls, true);
  if (settings.Runs("contention")) {
    // Threads in this process (negative: through the bare protocol), or 0
    // for four processes of four threads.
    const std::vector<int> contention = {1, 4, 16, 0, -1, -16};
    for (size_t i = 0; i < contention.size(); ++i) {
      // Round 0 starts with 1 thread and round 1 with 4, then 16, 0, -1, -16 and 1, so no setting
      // keeps the same place in successive rounds.
      const int threads = contention[(i + round) % contention.size()];
      if (threads == 0) {
        RunProcesses(env, record, 4, 4, settings.durationMs, true);
      } else {
        // The sign only selects the protocol: -16 becomes 16 threads with the bare flag set.
        RunThreads(env, record, threads < 0 ? -threads : threads, threads < 0, settings.durationMs, true);
      }
    }
    // Compared with each other, so measured side by side.
    RunThreadsInterleaved(env, record, 8, settings.durationMs, round);
  }
  if (settings.Runs("init")) {
    // This run drops the held session reference and takes it back at its end, which the nested run
    // after it relies on.
    RunWarmInit(env, record, settings.initTrials, false);
    RunWarmInit(env, record, settings.initTrials, true);
  }
  if (settings.Runs("cold")) RunColdInit(env, record, round);
  if (settings.Runs("decide")) {
    RunDecide(env, record, settings.decideTrials, true);
    RunDecide(env, record, settings.decideTrials, false);
  }
  if (load != nullptr) load->RunRound(env, record, settings.loadPairs, round);
  if (settings.Named("requests")) RunRequestSteps(env, record);
}

}  // namespace

// Returns 0 for a clean run, 2 when the imported samples file yields nothing, and 1 when the run
// stopped early, the output could not be written or any failure was recorded.
int RunBenchmark(const Settings& settings) {
  RunRecord record;
  // Read before the environment exists, so an empty file ends the run with nothing to tear down.
  if (!settings.nativeSamples.empty()) {
    const LatencySamples native = ParseSamples(test::ReadWholeFile(settings.nativeSamples));
    if (native.empty()) {
      Complain("no samples in " + Narrow(settings.nativeSamples.wstring()));
      return 2;
    }
    record.results.Case("native.futex", "Native Linux futex ping-pong, two processes (for scale)").AddRound(native);
  }
  BenchEnvironment env;
  bool completed = false;
  std::unique_ptr<LoadCases> load;
  try {
    if (env.SetUp(record)) {
      if (settings.Runs("load")) {
        // Throws when a folder cannot be laid out; the handler below then ends the run as
        // incomplete.
        load = std::make_unique<LoadCases>(env.selfPath().parent_path(), settings.loadCompare);
        record.results.notes["libraries of the load case"] = load->Describe();
      }
      Progress("warming up");
      WarmUp(env, record, settings);
      for (uint32_t round = 0; round < settings.rounds; ++round) {
        Progress("round " + std::to_string(round + 1) + " of " + std::to_string(settings.rounds));
        RunRound(env, record, settings, load.get(), round);
      }
      // Reached only after the last round. A failed SetUp or an exception leaves it false, and no
      // partial results are reported.
      completed = true;
    }
  } catch (const std::exception& e) {
    Complain(std::string("stopped: ") + e.what());
  }
  // The load folders are released before the environment is torn down, also after an exception.
  load.reset();
  env.TearDown(record);
  if (!completed) return 1;
  if (!ReportResults(record.results, settings.outDir)) return 1;
  // Checked after TearDown, which receives the record too. Results with failures are still
  // printed, but the exit code is 1.
  return record.failures() == 0 ? 0 : 1;
}

}  // namespace kiv::bench
