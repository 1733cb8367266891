// kiv-bench.exe: how fast one exchange with the platform is through the
// library, against the same protocol written by hand, a named pipe, many
// callers at once, start-up and the decision on the platform executable.
//
//   kiv-bench.exe [--rounds=N] [--calls=N] [--duration-ms=N] [--init-trials=N]
//                 [--decide-trials=N] [--load-pairs=N] [--load-compare=DLL]
//                 [--out=DIR] [--native-samples=FILE] [--only=GROUP,...] [--quick]
//
// Every case runs once per round, the rounds one after another and the
// cases of a round in an order that turns by one each round, so that a noisy
// spell of the machine touches every case alike. --calls is the number of
// calls per one-at-a-time case and round, --duration-ms the length of each
// contention run. --load-pairs is the number of LoadLibraryW + FreeLibrary
// pairs per library and round, and --load-compare names another build of
// kivclient.dll to time beside ours. --only limits the run to some of the
// groups calls, contention, init, cold, decide and load; the group requests
// (bench/request_cases.h, untimed steps between marks for a traced
// wineserver) runs only when named. --quick is one short round, for the
// smoke test.
//
// Output: progress on stderr; on stdout the tables, the goals and, last,
// one "key value" figure per line. With --out the same texts go to
// DIR\tables.md, DIR\goals.md and DIR\figures.txt, and each case's latency
// distribution to DIR\cdf-<case>.dat ("microseconds fraction" lines).
// --native-samples names a file of microsecond samples (one per line) from
// the native futex ping-pong, shown beside the others.
//
// Exit code 0 when every call, start and decision worked (whether the goals
// were met or not is in the figures); 1 when something failed; 2 for bad
// arguments.
//
// The benchmark also starts itself in helper modes (--worker=...), which
// bench/helper_modes.h describes.

#include <string>

#include "bench/bench_settings.h"
#include "bench/command_line.h"
#include "bench/helper_modes.h"
#include "bench/run_plan.h"
#include "bench/support/console.h"

int wmain(int argc, wchar_t** argv) {
  using namespace kiv::bench;
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    Complain("arguments take the form --name=value");
    return 2;
  }
  const std::wstring worker = TextArgument(args, L"worker");
  if (worker == L"callers") return RunCallersWorker(args);
  if (worker == L"cold") return RunColdWorker(args);
  if (worker == L"load") return RunLoadWorker(args);
  if (!worker.empty()) return 2;
  Settings settings;
  if (!ReadSettings(args, settings)) {
    Complain(kSettingsUsage);
    return 2;
  }
  return RunBenchmark(settings);
}
