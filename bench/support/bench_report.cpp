/*
 * Turns the samples of the cases into named figures, holds some of those against fixed goals, and
 * writes everything out as text. Rounds enter through AddRound, which pools the samples and keeps
 * the median of each round apart. ComputeFigures takes latencies from the pooled samples and most
 * ratios from the per-round lists, leaving out what needs a case without samples. CheckGoals finds
 * its figures by their exact key strings, so a key changed on one side only leaves its goal
 * unmeasured. FormatTables reads the results directly, while FormatFigures and FormatGoals print
 * what those two steps produced.
 */
#include "bench/support/bench_report.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace kiv::bench {
namespace {

// The median over the rounds of a[r] / b[r], over the rounds both have.
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  // With a = {2, 3, 8} and b = {4, 3, 2} the ratios are 0.5, 1 and 4, and the result is 1.
  std::vector<double> ratios;
  for (size_t r = 0; r < a.size() && r < b.size(); ++r) {
    // A round whose divisor is zero is dropped instead of adding an infinite ratio; if no round is
    // left, Median gives 0.
    if (b[r] > 0) ratios.push_back(a[r] / b[r]);
  }
  return Median(ratios);
}

std::vector<double> ElementwiseMin(const std::vector<double>& a, const std::vector<double>& b) {
  // Stops at the shorter list, so entry r of the result still belongs to round r of both inputs.
  std::vector<double> out;
  for (size_t r = 0; r < a.size() && r < b.size(); ++r) out.push_back(std::min(a[r], b[r]));
  return out;
}

std::string Number(double value, int decimals) {
  char text[48];
  // The precision is passed as an argument through the asterisk; snprintf cuts a text that would
  // not fit rather than overrun the buffer.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Enough digits for the figure's size, never a long tail of noise.
std::string Figure3(double value) {
  // The size is judged without the sign and before rounding: 1234.56 gives "1235", 123.456 gives
  // "123.5", 12.3456 gives "12.35" and 0.0123 gives "0.012".
  const double magnitude = value < 0 ? -value : value;
  if (magnitude >= 1000) return Number(value, 0);
  if (magnitude >= 100) return Number(value, 1);
  if (magnitude >= 1) return Number(value, 2);
  return Number(value, 3);
}

}  // namespace

// The median comes from this round alone, not from the pooled samples, and an empty round adds a
// median of 0. Rates and shares are not touched here; a contention case needs them added to their
// own lists, in the same round order.
void CaseResult::AddRound(const LatencySamples& round) {
  samples.Append(round);
  roundMedians.push_back(round.Percentile(50));
}

CaseResult& BenchResults::Case(const std::string& key, const std::string& label) {
  // Creates the case on first use. The reference stays valid while other cases are added, because
  // a std::map does not move its elements.
  CaseResult& result = cases_[key];
  // The first label that is not empty stays; later calls with the same key cannot change it.
  if (result.label.empty()) result.label = label;
  return result;
}

const CaseResult* BenchResults::Find(const std::string& key) const {
  // Uses find and not the index operator, which would create an empty case and could not be used
  // on a const map.
  auto found = cases_.find(key);
  return found == cases_.end() ? nullptr : &found->second;
}

std::vector<Figure> ComputeFigures(const BenchResults& results) {
  std::vector<Figure> figures;
  // A case that was created but got no samples counts as not run, so its zero percentiles never
  // become figures.
  auto has = [&](const char* key) {
    const CaseResult* c = results.Find(key);
    return c != nullptr && !c->samples.empty();
  };
  // Dereferences without a check, so each use has to stand behind has() for the same key.
  auto get = [&](const char* key) -> const CaseResult& { return *results.Find(key); };
  auto add = [&](const std::string& key, double value) { figures.push_back({key, value}); };

  if (has("native.futex")) add("us.futex_p50", get("native.futex").samples.Percentile(50));
  if (has("bare.cmd3")) add("us.bare_p50", get("bare.cmd3").samples.Percentile(50));
  if (has("bare.cmd1")) add("us.bare1_p50", get("bare.cmd1").samples.Percentile(50));
  if (has("lib.cmd3")) {
    add("us.call_p50", get("lib.cmd3").samples.Percentile(50));
    add("us.call_p99", get("lib.cmd3").samples.Percentile(99));
  }
  if (has("lib.cmd1")) add("us.call1_p50", get("lib.cmd1").samples.Percentile(50));
  // Both ways of using the pipe must have run, since the pipe figures take the faster of the two.
  const bool pipes = has("pipe.transact") && has("pipe.write_read");
  if (pipes) {
    const double transact = get("pipe.transact").samples.Percentile(50);
    const double writeRead = get("pipe.write_read").samples.Percentile(50);
    add("us.pipe_p50", std::min(transact, writeRead));
    add("us.pipe_transact_p50", transact);
    add("us.pipe_write_read_p50", writeRead);
  }
  // A value below 1 means the library's call took less time than the bare exchange.
  if (has("lib.cmd3") && has("bare.cmd3"))
    add("ratio.call_vs_bare", MedianRatio(get("lib.cmd3").roundMedians, get("bare.cmd3").roundMedians));
  if (has("lib.cmd1") && has("bare.cmd1"))
    add("ratio.call1_vs_bare1", MedianRatio(get("lib.cmd1").roundMedians, get("bare.cmd1").roundMedians));
  if (has("lib.cmd3") && pipes) {
    // The faster pipe way is picked anew in each round: medians of {10, 20} and {12, 15} give {10,
    // 15} to compare with. It can therefore differ from us.pipe_p50, which picks once from the
    // pooled medians.
    add("ratio.call_vs_pipe",
        MedianRatio(get("lib.cmd3").roundMedians,
                    ElementwiseMin(get("pipe.transact").roundMedians, get("pipe.write_read").roundMedians)));
  }
  // Divides the pooled medians, so the native case needs samples only and no rounds that match
  // those of the bare case.
  if (has("bare.cmd3") && has("native.futex"))
    add("ratio.bare_vs_futex", get("bare.cmd3").samples.Percentile(50) / get("native.futex").samples.Percentile(50));

  // Pairs each case key with the name used in figure keys, which has no dot inside it.
  const struct {
    const char* key;
    const char* name;
  } contention[] = {{"threads.1", "threads1"},           {"threads.4", "threads4"},
                    {"threads.8", "threads8"},           {"threads.16", "threads16"},
                    {"procs.4x4", "procs4x4"},           {"bare_threads.1", "bare_threads1"},
                    {"bare_threads.8", "bare_threads8"}, {"bare_threads.16", "bare_threads16"}};
  for (const auto& c : contention) {
    if (has(c.key)) add(std::string("calls_per_s.") + c.name, Median(get(c.key).roundRates));
  }
  if (has("threads.1")) {
    // These ratios compare total call rates, so more is better: 90,000 calls per second from 4
    // threads against 100,000 from one gives 0.9.
    const std::vector<double>& single = get("threads.1").roundRates;
    if (has("threads.4")) add("ratio.contention4_vs_single", MedianRatio(get("threads.4").roundRates, single));
    if (has("threads.16")) add("ratio.contention16_vs_single", MedianRatio(get("threads.16").roundRates, single));
    if (has("procs.4x4")) add("ratio.contention4x4_vs_single", MedianRatio(get("procs.4x4").roundRates, single));
  }
  if (has("bare_threads.1") && has("bare_threads.16"))
    add("ratio.bare_contention16_vs_single",
        MedianRatio(get("bare_threads.16").roundRates, get("bare_threads.1").roundRates));
  if (has("threads.16") && has("bare_threads.16"))
    add("ratio.contention16_vs_bare16", MedianRatio(get("threads.16").roundRates, get("bare_threads.16").roundRates));
  if (has("threads.8") && has("bare_threads.8"))
    add("ratio.throughput8_vs_bare8", MedianRatio(get("threads.8").roundRates, get("bare_threads.8").roundRates));
  const struct {
    const char* key;
    const char* name;
  } spread[] = {{"threads.16", "contention16"}, {"procs.4x4", "contention4x4"}, {"bare_threads.16", "bare_contention16"}};
  // Only these cases get the spread of latencies and the fairness between threads.
  for (const auto& c : spread) {
    if (!has(c.key)) continue;
    const LatencySamples& s = get(c.key).samples;
    const std::string name = c.name;
    add("us." + name + "_p50", s.Percentile(50));
    add("us." + name + "_p99", s.Percentile(99));
    add("us." + name + "_max", s.Max());
    // Grows when some callers wait much longer than the typical one: a p99 of 80 with a median of
    // 20 gives 4.
    add("ratio." + name + "_p99_vs_p50", s.Percentile(99) / s.Percentile(50));
    // Takes the worst round and not the median, so one round with a starved thread shows in the
    // figure.
    add("ratio." + name + "_thread_share_min", *std::min_element(get(c.key).roundShares.begin(), get(c.key).roundShares.end()));
  }

  if (has("init.first") && has("init.first_call")) {
    // Samples are in microseconds and the ms figures in milliseconds, hence the division: 1500
    // becomes 1.5.
    add("ms.init_warm", get("init.first").samples.Percentile(50) / 1000);
    add("ratio.init_warm_vs_call", MedianRatio(get("init.first").roundMedians, get("init.first_call").roundMedians));
  }
  if (has("init.nested") && has("init.nested_call")) {
    add("ms.init_nested", get("init.nested").samples.Percentile(50) / 1000);
    add("ratio.init_nested_vs_call",
        MedianRatio(get("init.nested").roundMedians, get("init.nested_call").roundMedians));
  }
  if (has("init.cold")) add("ms.init_cold", get("init.cold").samples.Percentile(50) / 1000);
  if (has("init.cold_after_ready")) {
    add("ms.init_cold_after_ready", get("init.cold_after_ready").samples.Percentile(50) / 1000);
    // The goal for this case is set on the worst trial, so the maximum is reported beside the
    // median.
    add("ms.init_cold_after_ready_max", get("init.cold_after_ready").samples.Max() / 1000);
  }
  if (has("decide.full")) add("ms.decide_full_history", get("decide.full").samples.Percentile(50) / 1000);
  if (has("decide.none")) add("ms.decide_no_history", get("decide.none").samples.Percentile(50) / 1000);
  if (has("decide.full") && has("decide.none"))
    add("ratio.decide_full_vs_none", MedianRatio(get("decide.full").roundMedians, get("decide.none").roundMedians));
  if (has("load.current")) add("us.load_unload", get("load.current").samples.Percentile(50));
  if (has("load.compared")) add("us.load_unload_before", get("load.compared").samples.Percentile(50));
  if (has("load.current") && has("load.compared"))
    add("ratio.load_unload_after_vs_before",
        MedianRatio(get("load.current").roundMedians, get("load.compared").roundMedians));
  return figures;
}

std::vector<GoalCheck> CheckGoals(const std::vector<Figure>& figures) {
  // Each entry gives the text, figure key, limit, atMost and strict, in that order. The remaining
  // members keep their defaults until the loop below finds the figure.
  std::vector<GoalCheck> goals = {
      {"library call at most 0.88 times the bare protocol (median)", "ratio.call_vs_bare", 0.88, true, false},
      {"library call faster than the named pipe (median)", "ratio.call_vs_pipe", 1.0, true, true},
      {"4 threads: total throughput at least 0.9 times one caller", "ratio.contention4_vs_single", 0.9, false, false},
      {"16 threads: total throughput at least 0.9 times one caller", "ratio.contention16_vs_single", 0.9, false,
       false},
      {"4 processes of 4 threads: total throughput at least 0.9 times one caller", "ratio.contention4x4_vs_single",
       0.9, false, false},
      {"16 threads: no caller starved, p99 within 4 times the median", "ratio.contention16_p99_vs_p50", 4.0, true,
       false},
      {"8 threads of one process: total throughput at least 1.5 times the bare protocol's 8 threads",
       "ratio.throughput8_vs_bare8", 1.5, false, false},
      {"warm ClientInit + ClientUninit costs at most two calls", "ratio.init_warm_vs_call", 2.0, true, false},
      {"cold ClientInit returns within 5 ms of the ready event (worst trial)", "ms.init_cold_after_ready_max", 5.0,
       true, false},
      {"decision with a full install history under 20 ms", "ms.decide_full_history", 20.0, true, true},
      {"decision with a full install history at most 3 times one without", "ratio.decide_full_vs_none", 3.0, true,
       false},
  };
  for (GoalCheck& goal : goals) {
    for (const Figure& f : figures) {
      if (f.key != goal.figureKey) continue;
      // Set only when the key is found, so a goal whose cases did not run stays apart from one
      // that was missed.
      goal.measured = true;
      goal.value = f.value;
      if (goal.atMost) {
        // A value equal to the limit passes unless the goal is strict: 0.88 meets the goal against
        // the bare protocol, while exactly 1 misses the one against the pipe.
        goal.met = goal.strict ? f.value < goal.limit : f.value <= goal.limit;
      } else {
        goal.met = goal.strict ? f.value > goal.limit : f.value >= goal.limit;
      }
    }
  }
  return goals;
}

std::string FormatFigures(const std::vector<Figure>& figures) {
  std::string text;
  for (const Figure& f : figures) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // ComputeFigures makes no such keys; they are counts that a caller adds, and they are printed
    // without decimals.
    const bool count = f.key.rfind("goals.", 0) == 0;
    text += f.key + " " + (count ? Number(f.value, 0) : Figure3(f.value)) + "\n";
  }
  return text;
}

std::string FormatTables(const BenchResults& results) {
  std::string text;
  // Writes one table row, or nothing for a case without samples. The text from extra goes in
  // before the closing bar, so each cell it adds must begin with its own bar and the table's
  // header must have a column for it.
  auto row = [&](const char* key, const std::function<std::string(const CaseResult&)>& extra) {
    const CaseResult* c = results.Find(key);
    if (c == nullptr || c->samples.empty()) return;
    const LatencySamples& s = c->samples;
    std::string rounds = "-";
    // With a single round the range would only repeat the p50 column, so a dash is shown.
    if (c->roundMedians.size() > 1) {
      const auto range = std::minmax_element(c->roundMedians.begin(), c->roundMedians.end());
      rounds = Figure3(*range.first) + " to " + Figure3(*range.second);
    }
    text += "| " + c->label + " | " + Figure3(s.Percentile(50)) + " | " + rounds + " | " + Figure3(s.Percentile(99)) +
            " | " + Figure3(s.Max()) + " | " + std::to_string(s.size()) + extra(*c) + " |\n";
  };
  auto none = [](const CaseResult&) { return std::string(); };

  text += "### One call at a time (microseconds per round trip)\n\n";
  text += "| Case | p50 | p50 of each round | p99 | max | samples |\n|---|---:|---:|---:|---:|---:|\n";
  for (const char* key :
       {"native.futex", "bare.cmd3", "lib.cmd3", "bare.cmd1", "lib.cmd1", "pipe.transact", "pipe.write_read"})
    row(key, none);

  text += "\n### Contention: ClientCommand3 from many callers at once (microseconds per call)\n\n";
  text += "| Case | p50 | p50 of each round | p99 | max | samples | calls/s (median of rounds) | smallest thread share |\n";
  text += "|---|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const char* key : {"threads.1", "threads.4", "threads.8", "threads.16", "procs.4x4", "bare_threads.1",
                          "bare_threads.8", "bare_threads.16"}) {
    row(key, [](const CaseResult& c) {
      // Shows the smallest share over all rounds, and 0 when none were recorded, as min_element of
      // an empty list has nothing to point to.
      const double share = c.roundShares.empty() ? 0 : *std::min_element(c.roundShares.begin(), c.roundShares.end());
      return " | " + Number(Median(c.roundRates), 0) + " | " + Number(share, 2);
    });
  }

  text += "\n### Start-up and decision (microseconds)\n\n";
  text += "| Case | p50 | p50 of each round | p99 | max | samples |\n|---|---:|---:|---:|---:|---:|\n";
  for (const char* key :
       {"init.first", "init.first_call", "init.nested", "init.nested_call", "init.cold", "init.cold_after_ready",
        "decide.full", "decide.none", "load.current", "load.compared"})
    row(key, none);

  // The notes come out in the order of their keys, since they are kept in a map.
  if (!results.notes.empty()) {
    text += "\n";
    for (const auto& note : results.notes) text += "- " + note.first + ": " + note.second + "\n";
  }
  return text;
}

std::string FormatGoals(const std::vector<GoalCheck>& goals) {
  std::string text = "| Goal | Figure | Measured | Limit | Met |\n|---|---|---:|---:|---|\n";
  for (const GoalCheck& g : goals) {
    // The comparison sign follows from atMost and strict, so a limit of 0.88 reads "<= 0.880". A
    // goal that was not measured shows "not run" and a dash, never a miss.
    text += "| " + g.goal + " | `" + g.figureKey + "` | " + (g.measured ? Figure3(g.value) : "not run") + " | " +
            (g.atMost ? (g.strict ? "< " : "<= ") : (g.strict ? "> " : ">= ")) + Figure3(g.limit) + " | " +
            (!g.measured ? "-" : g.met ? "yes" : "**no**") + " |\n";
  }
  return text;
}

}  // namespace kiv::bench
