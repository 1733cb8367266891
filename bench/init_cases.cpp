/*
 * Times ClientInit in two ways. The warm path loops in this process on the library env holds, and
 * four counter stamps split each trial into the init and uninit time and the one call between
 * them. The cold path starts a helper process on a separate application folder, waits for it and
 * then for the platform to exit, and joins the helper's two stamps with the ready stamp from the
 * platform's trace. Both paths add their samples to record.results as one round and report trouble
 * through record.Fail.
 */
#include "bench/init_cases.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "bench/helper_modes.h"
#include "bench/support/perf_clock.h"
#include "channel/call_transport.h"
#include "format/object_names.h"
#include "kivclient.h"

namespace kiv::bench {
namespace {

// The performance-counter stamp of the platform's first "ready" trace line,
// or 0 when there is none.
int64_t ReadyStamp(const std::filesystem::path& trace) {
  std::istringstream lines(test::ReadWholeFile(trace));
  for (std::string line; std::getline(lines, line);) {
    // The two searches are independent and may share a space: a line ending in " ready qpc=4200"
    // matches both and gives 4200. The 5 added below is the length of " qpc=".
    const size_t stamp = line.find(" ready ");
    const size_t qpc = line.find(" qpc=");
    if (stamp != std::string::npos && qpc != std::string::npos)
      return std::strtoll(line.c_str() + qpc + 5, nullptr, 10);
  }
  // RunColdInit's range check turns this 0 into a failure, so a missing stamp never becomes a
  // sample.
  return 0;
}

}  // namespace

void RunWarmInit(BenchEnvironment& env, RunRecord& record, uint32_t trials, bool nested) {
  // One ClientCommand3 between each ClientInit and its ClientUninit is the
  // yardstick, timed under the same conditions.
  if (!nested) env.DropSessionReference();
  ClientLibrary& library = env.library();
  LatencySamples pairs, calls;
  int failures = 0;
  for (uint32_t i = 0; i < trials; ++i) {
    const int64_t start = PerfNow();
    const KIVRESULT init = library.ClientInit();
    const int64_t initDone = PerfNow();
    const KIVRESULT call = library.ClientCommand3();
    const int64_t callDone = PerfNow();
    library.ClientUninit();
    const int64_t end = PerfNow();
    // The call's own time is left out of the pair. With stamps at 0, 40, 50 and 70 ticks the pair
    // is 40 + 20 = 60 and the call 10.
    pairs.Add(PerfMicroseconds((initDone - start) + (end - callDone)));
    calls.Add(PerfMicroseconds(callDone - initDone));
    // A trial counts as one failure even when both calls failed, and its times stay in the
    // samples.
    if (init != CLIENT_S_OK || call != CLIENT_S_OK) ++failures;
  }
  // Takes back the reference dropped at the start, so that the cases after this one find the
  // session held again.
  if (!nested && !env.TakeSessionReference()) ++failures;
  if (failures != 0) record.Fail("warm ClientInit failed " + std::to_string(failures) + " times");
  BenchResults& results = record.results;
  if (nested) {
    results.Case("init.nested", "ClientInit + ClientUninit, session already held (connect only)").AddRound(pairs);
    results.Case("init.nested_call", "ClientCommand3 between those (yardstick)").AddRound(calls);
  } else {
    results.Case("init.first", "ClientInit + ClientUninit, platform running and ready (session built and destroyed)")
        .AddRound(pairs);
    results.Case("init.first_call", "ClientCommand3 between those (yardstick)").AddRound(calls);
  }
}

void RunColdInit(BenchEnvironment& env, RunRecord& record, uint32_t round) {
  const test::ClientAppFolder& folder = env.coldFolder();
  const std::wstring platformPath = (folder / L"KivPlatform.exe").wstring();
  const std::wstring platformMutex = MakePlatformMutexName(platformPath);
  // A platform still running from this folder would answer the new ClientInit, and the trial would
  // time a connect instead of a start.
  if (IsPlatformMutexPresent(platformMutex.c_str())) {
    record.Fail("the cold platform of the previous trial is still running");
    return;
  }
  const std::filesystem::path trace = folder / (L"trace-" + std::to_wstring(round) + L".txt");
  std::unique_ptr<test::ChildProcess> child;
  {
    // The variable has to be set before the child is created, because a process receives its
    // environment at creation and passes it on to the platform it starts. The block limits the
    // setting to that moment.
    test::ScopedEnvironmentVariable options(L"KIV_PLATFORM_OPTIONS",
                                            L"idle-exit-ms=0;check-interval-ms=20;trace=" + trace.wstring());
    try {
      child = std::make_unique<test::ChildProcess>(env.selfPath(),
                                                   ColdWorkerArguments((folder / L"kivclient.dll").wstring()),
                                                   env.workDir() / (L"cold-" + std::to_wstring(round) + L".txt"));
    } catch (const std::exception& e) {
      record.Fail(e.what());
      return;
    }
  }
  if (!child->Wait(3 * kStartTimeoutMs) || child->ExitCode() != 0) {
    record.Fail("the cold ClientInit failed: " + child->Output());
    return;
  }
  // With its only client gone, the platform leaves by itself at its next
  // presence check; the next trial must find it gone.
  std::vector<UniqueHandle> platforms;
  // A process that has already exited cannot be opened; its null handle is skipped by the loop
  // below.
  for (DWORD id : folder.RunningProcesses()) platforms.emplace_back(::OpenProcess(SYNCHRONIZE, FALSE, id));
  for (const UniqueHandle& platform : platforms) {
    if (platform && ::WaitForSingleObject(platform.get(), kStartTimeoutMs) != WAIT_OBJECT_0)
      record.Fail("the cold platform did not leave after its client");
  }

  const ColdReport report = ReadColdReport(child->Output());
  const int64_t readyAt = ReadyStamp(trace);
  // Counter stamps of different processes on one machine are comparable. With before 1000 and
  // after 5000, a ready stamp of 1000 is refused and one of 5000 accepted.
  if (readyAt <= report.before || readyAt > report.after) {
    record.Fail("the cold platform's trace has no ready stamp inside the ClientInit it answered");
    return;
  }
  LatencySamples total, afterReady;
  total.Add(PerfMicroseconds(report.after - report.before));
  // This is the tail of the total, not an addition to it: with the stamps above and ready at 4200,
  // the total is 4000 ticks and this part 800.
  afterReady.Add(PerfMicroseconds(report.after - readyAt));
  record.results.Case("init.cold", "Cold ClientInit: starts the platform, total").AddRound(total);
  record.results.Case("init.cold_after_ready", "Cold ClientInit: from the platform's ready event to the return")
      .AddRound(afterReady);
}

}  // namespace kiv::bench
