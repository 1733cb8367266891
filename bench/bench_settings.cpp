/*
 * Turns the parsed arguments into one Settings value and answers which groups of cases it selects.
 * Numbers are layered: the defaults or the quick set come first, and each number given on the
 * command line replaces its own field. A false return can leave settings partly filled, so the
 * caller must not run with it.
 */
#include "bench/bench_settings.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "bench/support/console.h"

namespace kiv::bench {

const char kSettingsUsage[] =
    "usage: kiv-bench.exe [--rounds=N] [--calls=N] [--duration-ms=N] [--init-trials=N] "
    "[--decide-trials=N] [--load-pairs=N] [--load-compare=DLL] [--out=DIR] [--native-samples=FILE] "
    "[--only=GROUP,...] [--quick]";

// An empty list is true for every name, requests included, so a group that must be asked for has
// to be tested with Named instead.
bool Settings::Runs(const char* group) const {
  return only.empty() || std::find(only.begin(), only.end(), group) != only.end();
}

bool Settings::Named(const char* group) const {
  return std::find(only.begin(), only.end(), group) != only.end();
}

bool ReadSettings(const Arguments& args, Settings& settings) {
  const bool quick = args.count(L"quick") != 0;
  // In field order: 1 round, 30 calls, 100 ms, 3 init trials, 2 decide trials and 10 load pairs.
  // This comes before the numbers are read because they take these fields as fallbacks: --quick
  // --calls=50 gives 50 calls in 1 round.
  if (quick) settings = Settings{1, 30, 100, 3, 2, 10, {}, {}, {}, {}};
  const std::optional<uint32_t> rounds = NumberArgument(args, L"rounds", settings.rounds);
  const std::optional<uint32_t> calls = NumberArgument(args, L"calls", settings.calls);
  const std::optional<uint32_t> durationMs = NumberArgument(args, L"duration-ms", settings.durationMs);
  const std::optional<uint32_t> initTrials = NumberArgument(args, L"init-trials", settings.initTrials);
  const std::optional<uint32_t> decideTrials = NumberArgument(args, L"decide-trials", settings.decideTrials);
  const std::optional<uint32_t> loadPairs = NumberArgument(args, L"load-pairs", settings.loadPairs);
  if (!rounds || !calls || !durationMs || !initTrials || !decideTrials || !loadPairs) return false;
  settings.rounds = *rounds;
  settings.calls = *calls;
  settings.durationMs = *durationMs;
  settings.initTrials = *initTrials;
  settings.decideTrials = *decideTrials;
  settings.loadPairs = *loadPairs;
  settings.outDir = TextArgument(args, L"out");
  settings.nativeSamples = TextArgument(args, L"native-samples");
  settings.loadCompare = TextArgument(args, L"load-compare");
  std::istringstream groups(Narrow(TextArgument(args, L"only")));
  // An empty value yields no group and so selects as if --only were absent. "calls,,cold" yields
  // an empty name in the middle, which is refused.
  for (std::string group; std::getline(groups, group, ',');) {
    static const char* const kGroups[] = {"calls", "contention", "init", "cold", "decide", "load", "requests"};
    if (std::find(std::begin(kGroups), std::end(kGroups), group) == std::end(kGroups)) return false;
    settings.only.push_back(group);
  }
  static const wchar_t* const kKnown[] = {L"quick",       L"rounds",         L"calls",      L"duration-ms",
                                          L"init-trials", L"decide-trials",  L"load-pairs", L"load-compare",
                                          L"out",         L"native-samples", L"only"};
  // Checks names only, so a misspelt argument such as --round=3 fails here rather than being
  // silently ignored.
  for (const auto& arg : args) {
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const wchar_t* k) { return arg.first == k; }))
      return false;
  }
  return true;
}

}  // namespace kiv::bench
