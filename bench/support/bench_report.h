#pragma once
// The benchmark's results, the figures drawn from them, the goals they are
// held against, and their text forms (tables in Markdown, one figure per
// line as "key value").
//
// Each case keeps every sample of every round (microseconds) and, per
// round, its median and, for the contention cases, its total call rate and
// the smallest share of calls any one thread made. A ratio of two cases is
// the median over the rounds of the ratio within each round, so that a
// slow spell of the machine moves both sides of it alike.
//
// Case keys: bare.cmd3, bare.cmd1, lib.cmd3, lib.cmd1, pipe.transact,
// pipe.write_read, threads.1, threads.4, threads.16, procs.4x4,
// bare_threads.1, bare_threads.16, init.first, init.first_call,
// init.nested, init.nested_call, init.cold, init.cold_after_ready,
// decide.full, decide.none, load.current, load.compared, native.futex.

#include <map>
#include <string>
#include <vector>

#include "bench/support/latency_stats.h"

namespace kiv::bench {

struct CaseResult {
  std::string label;
  LatencySamples samples;
  std::vector<double> roundMedians;
  std::vector<double> roundRates;
  std::vector<double> roundShares;

  // Adds one round's samples and its median.
  void AddRound(const LatencySamples& round);
};

class BenchResults {
 public:
  CaseResult& Case(const std::string& key, const std::string& label);
  // Null when the case never ran.
  const CaseResult* Find(const std::string& key) const;

  // Facts shown beside the tables, such as the size of the history file.
  std::map<std::string, std::string> notes;

 private:
  std::map<std::string, CaseResult> cases_;
};

struct Figure {
  std::string key;
  double value;
};

// Figures of the cases that ran, in a fixed order.
std::vector<Figure> ComputeFigures(const BenchResults& results);

struct GoalCheck {
  std::string goal;
  std::string figureKey;
  double limit = 0;
  bool atMost = true;  // met when the figure is at most the limit; else at least
  bool strict = false;  // the limit itself misses
  bool measured = false;
  double value = 0;
  bool met = false;
};

std::vector<GoalCheck> CheckGoals(const std::vector<Figure>& figures);

std::string FormatFigures(const std::vector<Figure>& figures);
std::string FormatTables(const BenchResults& results);
std::string FormatGoals(const std::vector<GoalCheck>& goals);

}  // namespace kiv::bench
