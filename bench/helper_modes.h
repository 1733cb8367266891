#pragma once
// The helper modes: kiv-bench.exe started by the benchmark itself, so that a
// case can run in processes of its own. Each mode's command line, its run in
// the helper and the report the benchmark reads back live together here.
//
//   --worker=callers --dll=PATH --threads=N --duration-ms=N --gate=NAME
//                    --ready=NAME --samples=FILE
//       ClientInit, then N threads calling ClientCommand3 from the moment the
//       gate event is set; sets the ready event once the threads exist, and
//       writes every call's latency to FILE.
//   --worker=cold --dll=PATH
//       One timed ClientInit (which starts the platform) and ClientUninit.
//   --worker=load --dll=PATH [--compare=PATH] --pairs=N --samples=FILE
//                 [--compare-samples=FILE] [--compared-first]
//       N timed LoadLibraryW + FreeLibrary pairs of each library, the
//       libraries taking turns pair by pair (ours starts unless
//       --compared-first), in a process that holds no other copy of the
//       library, so each loads as an application's one copy would; writes
//       each library's pair latencies to its samples file. No ClientInit.
//
// All print "key=value" lines on stdout. Exit code 0 when every call
// worked, 1 when one failed, 2 for bad arguments or a library that does not
// load, 3 when ClientInit failed, 4 when the load helper's library does not
// load, loads as no module of its own or stays loaded after its FreeLibrary
// (its pairs would time a reference count, not a load).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/command_line.h"
#include "bench/support/caller_run.h"

namespace kiv::bench {

struct CallersOrder {
  std::wstring dllPath;
  uint32_t threads = 0;
  uint32_t durationMs = 0;
  std::wstring gateName;   // a manual-reset event the benchmark sets
  std::wstring readyName;  // an event the helper sets
  std::filesystem::path samplesFile;
};

std::vector<std::wstring> CallersWorkerArguments(const CallersOrder& order);
int RunCallersWorker(const Arguments& args);
// The helper's run from its output and its samples file; false when the
// samples do not match its count of calls.
bool ReadCallersReport(const std::string& output, const std::filesystem::path& samplesFile, CallerRun& run);

std::vector<std::wstring> ColdWorkerArguments(const std::wstring& dllPath);
int RunColdWorker(const Arguments& args);

struct ColdReport {
  // Performance-counter stamps just before and just after ClientInit.
  int64_t before = 0;
  int64_t after = 0;
};
ColdReport ReadColdReport(const std::string& output);

struct LoadOrder {
  std::filesystem::path library;
  std::filesystem::path compared;  // empty for none
  uint32_t pairs = 0;
  bool comparedFirst = false;
  std::filesystem::path samplesFile;
  std::filesystem::path comparedSamplesFile;
};

std::vector<std::wstring> LoadWorkerArguments(const LoadOrder& order);
int RunLoadWorker(const Arguments& args);

}  // namespace kiv::bench
