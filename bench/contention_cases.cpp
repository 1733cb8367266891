/*
 * Runs command 3 from many callers at once and stores each round's latencies, throughput and
 * smallest thread share under the case's key. Callers in this process go through RunCallers
 * directly; helper processes do the same in RunCallersWorker and report back through their output
 * and a samples file. In every variant a gate event holds the callers until they are ready, so
 * that they start together.
 */
#include "bench/contention_cases.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "bench/helper_modes.h"
#include "bench/support/caller_run.h"
#include "bench/support/unique_name.h"
#include "kivclient.h"

namespace kiv::bench {
namespace {

// Adds one round to the case, so calling it again with the same key in a later round extends that
// case's samples, rates and shares.
void KeepRun(RunRecord& record, const std::string& key, const std::string& label, const CallerRun& run) {
  CaseResult& result = record.results.Case(key, label);
  result.AddRound(run.samples);
  result.roundRates.push_back(run.CallsPerSecond());
  result.roundShares.push_back(run.SmallestThreadShare());
}

}  // namespace

void RunThreads(BenchEnvironment& env, RunRecord& record, int threads, bool bare, uint32_t durationMs, bool keep) {
  // Manual reset, so that one SetEvent lets through all the waiting threads; an auto-reset event
  // would release a single one.
  UniqueHandle gate(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Here the ready callback opens the gate itself. In a helper process it only reports ready, and
  // the parent opens the gate for all of them.
  const auto openGate = [&gate] { ::SetEvent(gate.get()); };
  const auto command3 = env.library().ClientCommand3;
  BareCaller& bareCaller = env.bare();
  const CallerRun run =
      bare ? RunCallers([&bareCaller] { return bareCaller.CallCommand3(); }, threads, durationMs, gate.get(), openGate)
           : RunCallers([command3] { return command3() == CLIENT_S_OK; }, threads, durationMs, gate.get(), openGate);
  const std::string key = std::string(bare ? "bare_threads." : "threads.") + std::to_string(threads);
  // Failures are recorded before keep is looked at, so a run whose figures are dropped can still
  // fail the benchmark.
  if (run.errors != 0) record.Fail(key + ": " + std::to_string(run.errors) + " calls failed");
  if (!keep) return;
  KeepRun(record, key,
          std::string(bare ? "Bare protocol, " : "") + std::to_string(threads) +
              (threads == 1 ? " thread" : " threads") + " in one process",
          run);
}

void RunThreadsInterleaved(BenchEnvironment& env, RunRecord& record, int threads, uint32_t durationMs,
                           uint32_t round) {
  constexpr uint32_t kSlicesEach = 4;
  const auto command3 = env.library().ClientCommand3;
  BareCaller& bareCaller = env.bare();
  const std::function<bool()> calls[2] = {[command3] { return command3() == CLIENT_S_OK; },
                                          [&bareCaller] { return bareCaller.CallCommand3(); }};
  // Per side: the slices merged, and their own running times summed (the
  // merged run's span would count the other side's slices too).
  struct Side {
    CallerRun run;
    double seconds = 0;
    std::vector<int64_t> callsPerThread;
  } sides[2];
  // With durationMs 1500 this makes eight slices of 375 ms, four for each side. The division drops
  // a remainder: 1502 also gives 375.
  for (uint32_t slice = 0; slice < 2 * kSlicesEach; ++slice) {
    // Side 0 is the library and side 1 the bare protocol. Round 0 runs 0, 1, 0, 1 and so on; round
    // 1 starts with side 1.
    const size_t side = (slice + round) % 2;
    UniqueHandle gate(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const CallerRun run = RunCallers(calls[side], threads, durationMs / kSlicesEach, gate.get(),
                                     [&gate] { ::SetEvent(gate.get()); });
    Side& s = sides[side];
    s.seconds += run.Seconds();
    // The first slice sizes the vector with zeros; later ones keep its sums. Adding by index makes
    // one total per thread position across the side's slices.
    s.callsPerThread.resize(run.callsPerThread.size());
    for (size_t t = 0; t < run.callsPerThread.size(); ++t) s.callsPerThread[t] += run.callsPerThread[t];
    s.run.Merge(run);
  }
  const std::string count = std::to_string(threads);
  const std::string keys[2] = {"threads." + count, "bare_threads." + count};
  const std::string labels[2] = {count + " threads in one process",
                                 "Bare protocol, " + count + " threads in one process"};
  for (size_t side = 0; side < 2; ++side) {
    Side& s = sides[side];
    if (s.run.errors != 0) record.Fail(keys[side] + ": " + std::to_string(s.run.errors) + " calls failed");
    // Puts the per-position sums in place of what the merges left there, and must come before
    // SmallestThreadShare is asked for.
    s.run.callsPerThread = s.callsPerThread;
    CaseResult& result = record.results.Case(keys[side], labels[side]);
    result.AddRound(s.run.samples);
    // For example, 6,000 library calls in four slices of 0.375 s make 4,000 a second. The merged
    // span of round 0 would cover seven slices, about 2.6 s, and give only some 2,300.
    result.roundRates.push_back(s.seconds > 0 ? static_cast<double>(s.run.calls) / s.seconds : 0.0);
    result.roundShares.push_back(s.run.SmallestThreadShare());
  }
}

void RunProcesses(BenchEnvironment& env, RunRecord& record, int processes, int threadsEach, uint32_t durationMs,
                  bool keep) {
  const std::wstring gateName = UniqueObjectName(L"Gate");
  // Named, so that the helpers can open it, and created before any of them starts, since they open
  // it and give up if it does not exist.
  UniqueHandle gate(::CreateEventW(nullptr, TRUE, FALSE, gateName.c_str()));
  struct Worker {
    UniqueHandle ready;
    std::filesystem::path samples;
    std::unique_ptr<test::ChildProcess> process;
  };
  std::vector<Worker> workers(static_cast<size_t>(processes));
  for (size_t i = 0; i < workers.size(); ++i) {
    Worker& w = workers[i];
    CallersOrder order;
    // Every helper loads the library from the steady folder, so all of them call the platform that
    // is already up.
    order.dllPath = (env.steadyFolder() / L"kivclient.dll").wstring();
    order.threads = static_cast<uint32_t>(threadsEach);
    order.durationMs = durationMs;
    order.gateName = gateName;
    order.readyName = UniqueObjectName(L"WorkerReady");
    order.samplesFile = env.workDir() / (L"worker-" + std::to_wstring(i) + L".samples");
    w.ready.reset(::CreateEventW(nullptr, TRUE, FALSE, order.readyName.c_str()));
    w.samples = order.samplesFile;
    try {
      w.process = std::make_unique<test::ChildProcess>(env.selfPath(), CallersWorkerArguments(order),
                                                       env.workDir() / (L"worker-" + std::to_wstring(i) + L".txt"));
    } catch (const std::exception& e) {
      record.Fail(e.what());
      return;
    }
  }
  // The gate stays shut until every helper has reported ready, so process start and ClientInit
  // stay out of the measured calls. A helper that exits first signals its process handle and fails
  // the wait early.
  for (Worker& w : workers) {
    const HANDLE waits[] = {w.ready.get(), w.process->handle()};
    if (::WaitForMultipleObjects(2, waits, FALSE, kStartTimeoutMs) != WAIT_OBJECT_0) {
      record.Fail("a caller process did not get ready: " + w.process->Output());
      return;
    }
  }
  ::SetEvent(gate.get());

  CallerRun total;
  for (Worker& w : workers) {
    // The limit is the calling time plus the start allowance, 61,500 ms for a run of 1500. A
    // helper exits with 1 when any of its calls failed, so call errors are caught here too.
    if (!w.process->Wait(durationMs + kStartTimeoutMs) || w.process->ExitCode() != 0) {
      record.Fail("a caller process failed: " + w.process->Output());
      return;
    }
    CallerRun run;
    if (!ReadCallersReport(w.process->Output(), w.samples, run)) {
      record.Fail("a caller process's samples do not match its count of calls");
      return;
    }
    total.Merge(run);
  }
  if (!keep) return;
  KeepRun(record, "procs." + std::to_string(processes) + "x" + std::to_string(threadsEach),
          std::to_string(processes) + " processes of " + std::to_string(threadsEach) + " threads", total);
}

}  // namespace kiv::bench
