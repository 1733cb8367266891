/*
 * Times the decision on the platform executable over and over on one prepared machine, checks
 * every answer against the expected path, and adds the samples as one round of the case.
 */
#include "bench/decide_cases.h"

#include <string>

#include "base/normalize_path.h"
#include "bench/support/perf_clock.h"
#include "location/platform_location.h"

namespace kiv::bench {

void RunDecide(const BenchEnvironment& env, RunRecord& record, uint32_t trials, bool withHistory) {
  const DecideFixture& machine = env.decideMachine(withHistory);
  LatencySamples samples;
  int wrong = 0;
  for (uint32_t i = 0; i < trials; ++i) {
    // Fresh for each trial, so an answer left from the trial before cannot pass for this one.
    std::wstring platformPath;
    const int64_t before = PerfNow();
    const bool found = DecidePlatformPathFor(machine.inputs(), platformPath);
    samples.Add(PerfMicroseconds(PerfNow() - before));
    // Compared after the clock has been read, so normalising costs the sample nothing. A wrong
    // trial keeps its sample but makes the run fail.
    if (!found || NormalizePath(platformPath) != machine.expectedPath()) ++wrong;
  }
  if (wrong != 0) record.Fail("the decision chose another executable " + std::to_string(wrong) + " times");
  record.results
      .Case(withHistory ? "decide.full" : "decide.none",
            withHistory ? "Decision on the platform executable, full install history"
                        : "Decision on the platform executable, no install history")
      .AddRound(samples);
}

}  // namespace kiv::bench
