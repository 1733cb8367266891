/*
 * Times single calls made in six ways and interleaves them so that they can be compared.
 * RunSideBySide walks the case table, CallOnce makes one call of the chosen kind and checks its
 * answer, and the latencies and errors gather in vectors indexed like the table. Results are
 * handed to the record only after the last call.
 */
#include "bench/one_call_cases.h"

#include <string>
#include <vector>

#include "bench/support/perf_clock.h"
#include "kivclient.h"

namespace kiv::bench {
namespace {

enum class Way { kLibrary3, kLibrary1, kBare3, kBare1, kPipeTransact, kPipeWriteRead };

struct OneCallCase {
  const char* key;
  Way way;
  const char* label;
};

// The position in this table is also the index into the samples and error counts, and the order in
// which the cases take turns.
const OneCallCase kOneCallCases[] = {
    {"bare.cmd3", Way::kBare3, "Bare protocol by hand, command 3 (4 bytes in, 4 out)"},
    {"lib.cmd3", Way::kLibrary3, "Library: ClientCommand3"},
    {"pipe.transact", Way::kPipeTransact, "Named pipe, TransactNamedPipe, 12 bytes each way"},
    {"pipe.write_read", Way::kPipeWriteRead, "Named pipe, WriteFile + ReadFile, 12 bytes each way"},
    {"bare.cmd1", Way::kBare1, "Bare protocol by hand, command 1 (8 bytes in, 12 out)"},
    {"lib.cmd1", Way::kLibrary1, "Library: ClientCommand1"},
};
constexpr size_t kCaseCount = sizeof kOneCallCases / sizeof kOneCallCases[0];

// True only when the call worked and, where the answer is visible here, it was the expected one.
bool CallOnce(BenchEnvironment& env, Way way) {
  // Static, so that the vectors are built once, at the first call, and not inside every timed
  // interval.
  static const std::vector<int32_t> command1Inputs = {5, -3};
  static const std::vector<int32_t> command1Outputs = {0, 2, 8};
  // The pipe carries what the call area carries for command 3: command,
  // byte count and one value in; status, byte count and one value back.
  const int32_t processId = static_cast<int32_t>(::GetCurrentProcessId());
  // Three 4-byte values make the 12 bytes of the labels. The server echoes them unchanged, so the
  // last value must come back as this process's id.
  const int32_t pipeRequest[3] = {3, 4, processId};
  int32_t pipeAnswer[3] = {};
  switch (way) {
    case Way::kLibrary3:
      return env.library().ClientCommand3() == CLIENT_S_OK;
    case Way::kLibrary1: {
      int32_t out1 = 0, out2 = 0;
      // The expected answers are the sum, 5 + -3 = 2, and the difference, 5 - -3 = 8.
      return env.library().ClientCommand1(5, -3, &out1, &out2) == CLIENT_S_OK && out1 == 2 && out2 == 8;
    }
    case Way::kBare3:
      return env.bare().CallCommand3();
    case Way::kBare1:
      return env.bare().Call(1, command1Inputs, command1Outputs);
    case Way::kPipeTransact:
      return env.pipe().Transact(pipeRequest, sizeof pipeRequest, pipeAnswer, sizeof pipeAnswer) &&
             pipeAnswer[2] == processId;
    case Way::kPipeWriteRead:
      return env.pipe().WriteThenRead(pipeRequest, sizeof pipeRequest, pipeAnswer, sizeof pipeAnswer) &&
             pipeAnswer[2] == processId;
  }
  return false;
}

}  // namespace

void RunSideBySide(BenchEnvironment& env, RunRecord& record, uint32_t calls, bool keep) {
  std::vector<LatencySamples> samples(kCaseCount);
  std::vector<int64_t> errors(kCaseCount, 0);
  // Room is made up front so that growing storage does not disturb the calls being timed.
  for (LatencySamples& s : samples) s.Reserve(calls);
  for (uint32_t i = 0; i < calls; ++i) {
    for (size_t j = 0; j < kCaseCount; ++j) {
      // Pass 0 runs cases 0 to 5 and pass 1 runs 1, 2, 3, 4, 5, 0; each case still runs once per
      // pass.
      const size_t c = (i + j) % kCaseCount;
      const int64_t before = PerfNow();
      const bool ok = CallOnce(env, kOneCallCases[c].way);
      // The interval includes CallOnce's dispatch and answer check, the same frame around every
      // case. Failed calls are sampled too.
      samples[c].Add(PerfMicroseconds(PerfNow() - before));
      if (!ok) ++errors[c];
    }
  }
  for (size_t c = 0; c < kCaseCount; ++c) {
    const OneCallCase& one = kOneCallCases[c];
    if (errors[c] != 0) record.Fail(std::string(one.key) + ": " + std::to_string(errors[c]) + " calls failed");
    if (keep) record.results.Case(one.key, one.label).AddRound(samples[c]);
  }
}

}  // namespace kiv::bench
