/*
 * Holds both ends of each helper mode: the parent turns an order into arguments, the worker reads
 * them, does its timing and reports, and the parent turns the report back into numbers. Small
 * results travel as key=value lines on stdout, while latency samples go to files. The argument
 * names and report keys are plain strings on either side, so a change to one has to be made in its
 * counterpart. Exit codes tell bad arguments or setup (2) from a failed ClientInit (3), an
 * unsuitable library (4) and failed work (1).
 */
#include "bench/helper_modes.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <system_error>

#include "base/module_path.h"
#include "base/unique_handle.h"
#include "bench/support/console.h"
#include "bench/support/perf_clock.h"
#include "bench/support/text_file.h"
#include "harness/client_app_folder.h"
#include "kivclient.h"
#include "sample/client_library.h"

namespace kiv::bench {
namespace {

// Base 0 takes decimal and 0x forms alike. Text that does not start with a number reads as 0, so a
// zero here does not prove that the key was reported.
int64_t ReportNumber(const std::multimap<std::string, std::string>& report, const std::string& key) {
  const std::string text = test::ReportValue(report, key);
  return std::strtoll(text.c_str(), nullptr, 0);
}

bool LoadLibraryFromDllArgument(const Arguments& args, ClientLibrary& library) {
  std::string error;
  if (LoadClientLibrary(TextArgument(args, L"dll"), library, error)) return true;
  Complain("kivclient.dll: " + error);
  return false;
}

// One untimed pair, which also warms the file cache: true when the library
// loaded as a module of its own from that file and went away with its
// FreeLibrary.
bool LoadsAndLeaves(const std::filesystem::path& library) {
  // If the module were already loaded, or stayed loaded, LoadLibraryW would merely raise its
  // reference count and the timed pairs would measure almost nothing.
  HMODULE module = ::LoadLibraryW(library.c_str());
  if (module == nullptr) return false;
  std::error_code error;
  // Asked while the module is still loaded, since its path cannot be had afterwards. With the
  // error code passed, a failed comparison gives false instead of throwing.
  const bool own = std::filesystem::equivalent(GetModulePath(module), library, error);
  const bool freed = ::FreeLibrary(module) != FALSE;
  return own && freed && ::GetModuleHandleW(library.c_str()) == nullptr;
}

}  // namespace

std::vector<std::wstring> CallersWorkerArguments(const CallersOrder& order) {
  return {
      L"--worker=callers",
      L"--dll=" + order.dllPath,
      L"--threads=" + std::to_wstring(order.threads),
      L"--duration-ms=" + std::to_wstring(order.durationMs),
      L"--gate=" + order.gateName,
      L"--ready=" + order.readyName,
      L"--samples=" + order.samplesFile.wstring(),
  };
}

// Does everything slow before it reports ready: loading the library, opening the events and
// ClientInit. The parent opens the gate only after that report.
int RunCallersWorker(const Arguments& args) {
  const std::optional<uint32_t> threads = NumberArgument(args, L"threads", 0);
  const std::optional<uint32_t> durationMs = NumberArgument(args, L"duration-ms", 0);
  const std::wstring samplesFile = TextArgument(args, L"samples");
  // The fallback of 0 stands for a missing number, as NumberArgument never returns 0 for one that
  // was given.
  if (!threads || !durationMs || *threads == 0 || *durationMs == 0 || samplesFile.empty()) return 2;
  ClientLibrary library;
  if (!LoadLibraryFromDllArgument(args, library)) return 2;
  // Opened rather than created, so a wrong name fails here instead of making a new event that
  // nobody would set. Each handle asks only for the right it needs: waiting on the gate, setting
  // ready.
  UniqueHandle gate(::OpenEventW(SYNCHRONIZE, FALSE, TextArgument(args, L"gate").c_str()));
  UniqueHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, TextArgument(args, L"ready").c_str()));
  if (!gate || !ready) return 2;

  const KIVRESULT init = library.ClientInit();
  std::printf("init_result=0x%08" PRIX32 "\n", static_cast<uint32_t>(init));
  if (init != CLIENT_S_OK) {
    library.ClientUninit();
    return 3;
  }
  const auto command3 = library.ClientCommand3;
  const CallerRun run = RunCallers([command3] { return command3() == CLIENT_S_OK; }, static_cast<int>(*threads),
                                   *durationMs, gate.get(), [&ready] { ::SetEvent(ready.get()); });
  library.ClientUninit();

  std::string threadCalls;
  // Joined with commas, so two threads with 500 and 480 calls print as thread_calls=500,480, which
  // ReadCallersReport splits again.
  for (int64_t calls : run.callsPerThread) threadCalls += (threadCalls.empty() ? "" : ",") + std::to_string(calls);
  std::printf("calls=%" PRId64 "\nerrors=%" PRId64 "\nfirst_start=%" PRId64 "\nlast_end=%" PRId64 "\nthread_calls=%s\n",
              run.calls, run.errors, run.firstStart, run.lastEnd, threadCalls.c_str());
  if (!WriteText(std::filesystem::path(samplesFile), FormatSamples(run.samples))) return 1;
  return run.errors == 0 ? 0 : 1;
}

// Fills run from the worker's two outputs. The per-thread counts are appended, so run must come in
// empty.
bool ReadCallersReport(const std::string& output, const std::filesystem::path& samplesFile, CallerRun& run) {
  const auto report = test::ParseReport(output);
  run.calls = ReportNumber(report, "calls");
  run.errors = ReportNumber(report, "errors");
  run.firstStart = ReportNumber(report, "first_start");
  run.lastEnd = ReportNumber(report, "last_end");
  std::istringstream threadCalls(test::ReportValue(report, "thread_calls"));
  for (std::string calls; std::getline(threadCalls, calls, ',');) run.callsPerThread.push_back(std::stoll(calls));
  run.samples = ParseSamples(test::ReadWholeFile(samplesFile));
  // The number of samples has to equal the reported calls; a file cut short would otherwise skew
  // the latencies unnoticed.
  return static_cast<int64_t>(run.samples.size()) == run.calls;
}

std::vector<std::wstring> ColdWorkerArguments(const std::wstring& dllPath) {
  return {L"--worker=cold", L"--dll=" + dllPath};
}

// The library is loaded before the first clock reading and the session closed after the second, so
// the interval holds ClientInit alone. A failed start still prints its readings; the exit code is
// what tells it apart.
int RunColdWorker(const Arguments& args) {
  ClientLibrary library;
  if (!LoadLibraryFromDllArgument(args, library)) return 2;
  const int64_t before = PerfNow();
  const KIVRESULT init = library.ClientInit();
  const int64_t after = PerfNow();
  library.ClientUninit();
  std::printf("init_result=0x%08" PRIX32 "\nbefore=%" PRId64 "\nafter=%" PRId64 "\n", static_cast<uint32_t>(init),
              before, after);
  return init == CLIENT_S_OK ? 0 : 3;
}

ColdReport ReadColdReport(const std::string& output) {
  const auto report = test::ParseReport(output);
  // The values fill ColdReport by position, so its members must stay in the order before, after.
  return {ReportNumber(report, "before"), ReportNumber(report, "after")};
}

std::vector<std::wstring> LoadWorkerArguments(const LoadOrder& order) {
  std::vector<std::wstring> arguments = {
      L"--worker=load",
      L"--dll=" + order.library.wstring(),
      L"--pairs=" + std::to_wstring(order.pairs),
      L"--samples=" + order.samplesFile.wstring(),
  };
  if (!order.compared.empty()) {
    arguments.push_back(L"--compare=" + order.compared.wstring());
    arguments.push_back(L"--compare-samples=" + order.comparedSamplesFile.wstring());
    // Passed only along with a second library, since the order means nothing for one.
    if (order.comparedFirst) arguments.push_back(L"--compared-first");
  }
  return arguments;
}

int RunLoadWorker(const Arguments& args) {
  struct Timed {
    std::filesystem::path library;
    std::filesystem::path samplesFile;
    LatencySamples samples;
  };
  std::vector<Timed> timed = {{TextArgument(args, L"dll"), TextArgument(args, L"samples"), {}}};
  // Tests for presence, not content: an empty --compare= still adds an entry, which the check for
  // empty paths below then refuses.
  if (args.count(L"compare") != 0)
    timed.push_back({TextArgument(args, L"compare"), TextArgument(args, L"compare-samples"), {}});
  const std::optional<uint32_t> pairs = NumberArgument(args, L"pairs", 0);
  // The count is 0 or 1, as a map holds a name once at most, and it is used below as an offset.
  const size_t first = args.count(L"compared-first");
  if (!pairs || *pairs == 0) return 2;
  for (Timed& t : timed) {
    if (t.library.empty() || t.samplesFile.empty()) return 2;
    if (!LoadsAndLeaves(t.library)) {
      Complain(Narrow(t.library.wstring()) + ": did not load, loaded as no module of its own, or stayed loaded");
      return 4;
    }
    // Room for every sample is set aside now, so that growing the list does not fall between the
    // timed pairs.
    t.samples.Reserve(*pairs);
  }
  int64_t failures = 0;
  for (uint32_t i = 0; i < *pairs; ++i) {
    for (size_t k = 0; k < timed.size(); ++k) {
      // With two libraries and first 0, pass 0 takes 0 then 1, and pass 1 takes 1 then 0, so
      // neither always follows the other. With first 1 the two passes swap, and with one library
      // the index stays 0.
      Timed& t = timed[(k + i + first) % timed.size()];
      const int64_t start = PerfNow();
      HMODULE module = ::LoadLibraryW(t.library.c_str());
      // FreeLibrary is tried only on a module that loaded, and its time counts in the sample.
      const bool freed = module != nullptr && ::FreeLibrary(module) != FALSE;
      const int64_t end = PerfNow();
      if (freed) {
        t.samples.Add(PerfMicroseconds(end - start));
      } else {
        // A failed pair leaves no sample, so the file then holds fewer lines than pairs. It is
        // written all the same, and the exit code becomes 1.
        ++failures;
      }
    }
  }
  std::printf("failures=%" PRId64 "\n", failures);
  for (const Timed& t : timed) {
    if (!WriteText(t.samplesFile, FormatSamples(t.samples))) return 1;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace kiv::bench
