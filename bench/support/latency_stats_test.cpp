/*
 * Checks the benchmark's statistics on small inputs whose results can be worked out by hand.
 * Samples go through percentiles, the cumulative distribution and the text form first; the later
 * tests put samples into named cases of a BenchResults, have ComputeFigures turn them into keyed
 * figures, and hold single figures against the goals. The inputs are chosen so that a plausible
 * wrong method, such as pooling rounds or averaging middle values, gives a different number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/support/bench_report.h"
#include "bench/support/latency_stats.h"

namespace kiv::bench {
namespace {

// Adds the values in the order given, so a caller can pass them unsorted to test that order does
// not matter.
LatencySamples SamplesOf(const std::vector<double>& values) {
  LatencySamples samples;
  for (double v : values) samples.Add(v);
  return samples;
}

// ADD_FAILURE does not end the test, so a missing key is named and the remaining checks still run;
// -1 is only a filler to return.
double FigureValue(const std::vector<Figure>& figures, const std::string& key) {
  for (const Figure& f : figures) {
    if (f.key == key) return f.value;
  }
  ADD_FAILURE() << "no figure " << key;
  return -1;
}

TEST(LatencyStatsTest, PercentilesTakeTheNearestRank) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double percent;
    double expected;
  };
  // The 99th of 100 ranks still holds 1; only rank 100 holds the outlier.
  std::vector<double> oneOutlierInHundred(99, 1.0);
  oneOutlierInHundred.push_back(1000);
  const Case cases[] = {
      {"median of an odd count, added unsorted", {5, 1, 4, 2, 3}, 50, 3},
      {"median of an even count is the lower middle", {4, 3, 2, 1}, 50, 2},
      {"p0 is the minimum", {5, 1, 4}, 0, 1},
      {"p100 is the maximum", {5, 1, 4}, 100, 5},
      {"p99 of 100 samples leaves out the one outlier", oneOutlierInHundred, 99, 1},
      {"a rank just past a boundary rounds up", {1, 2, 3, 4, 5}, 21, 2},
      {"no samples", {}, 50, 0},
  };
  // The rank is percent of the count, rounded up: 21% of 5 is 1.05, so rank 2, and 50% of 4 is
  // exactly rank 2.
  for (const Case& c : cases) {
    EXPECT_EQ(SamplesOf(c.values).Percentile(c.percent), c.expected) << c.name;
  }
  // Median averages the two middle values, (2 + 3) / 2, where Percentile(50) on the same four
  // numbers gives 2.
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5) << "median of round figures, even count";
  EXPECT_EQ(Median({7}), 7);
  EXPECT_EQ(Median({}), 0);
}

TEST(LatencyStatsTest, DistributionIsThinnedButKeepsBothEndsAndEqualRuns) {
  // Equal samples share one line carrying the fraction reached after the last of them: two of
  // three are at most 1, hence 0.666667.
  EXPECT_EQ(CumulativeDistribution(SamplesOf({2, 1, 1}), 100), "1.00 0.666667\n2.00 1.000000\n");
  EXPECT_EQ(CumulativeDistribution(LatencySamples(), 100), "");

  std::vector<double> many;
  for (int i = 1; i <= 1000; ++i) many.push_back(i);
  const std::string text = CumulativeDistribution(SamplesOf(many), 10);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("1.00 0.001000\n", 0), 0u) << text;
  EXPECT_NE(text.find("1000.00 1.000000\n"), std::string::npos) << text;
  const auto lines = std::count(text.begin(), text.end(), '\n');
  // The limit of 10 is approximate: keeping both ends may add a line or two.
  EXPECT_GE(lines, 10);
  EXPECT_LE(lines, 12);
}

TEST(LatencyStatsTest, SamplesSurviveTheirTextForm) {
  const LatencySamples back = ParseSamples(FormatSamples(SamplesOf({150.25, 3.5, 1e6})));
  EXPECT_EQ(back.Sorted(), (std::vector<double>{3.5, 150.25, 1e6}));
  // The 3 after the bad line is dropped too, which leaves 1.5 and 2.
  EXPECT_EQ(ParseSamples("1.5\n2\nnot a number\n3\n").size(), 2u) << "stops at the first non-number";
}

TEST(BenchReportTest, RatiosAreMediansOfPerRoundRatios) {
  // A slow spell in round 2 slows both sides alike: the per-round ratios
  // are 1.1, 1.1 and 1.2, while the pooled medians would give 1.2.
  BenchResults results;
  for (double p50 : {110.0, 330.0, 120.0}) results.Case("lib.cmd3", "lib").AddRound(SamplesOf({p50}));
  for (double p50 : {100.0, 300.0, 100.0}) results.Case("bare.cmd3", "bare").AddRound(SamplesOf({p50}));
  // Both references are used after the second Case call, so adding a case must leave references to
  // earlier ones valid.
  CaseResult& single = results.Case("threads.1", "one");
  CaseResult& sixteen = results.Case("threads.16", "sixteen");
  for (int round = 0; round < 3; ++round) {
    single.AddRound(SamplesOf({100}));
    // With two samples p50 is rank 1 (100) and p99 is rank 2 (1000), hence the ratio of 10 below.
    sixteen.AddRound(SamplesOf({100, 1000}));
    sixteen.roundShares.push_back(0.5 + round * 0.1);
  }
  // Round by round the ratios are 0.9, 0.5 and 1.0, median 0.9; dividing the two median rates
  // would give 1.0.
  single.roundRates = {1000, 2000, 1000};
  sixteen.roundRates = {900, 1000, 1000};

  const std::vector<Figure> figures = ComputeFigures(results);
  EXPECT_NEAR(FigureValue(figures, "ratio.call_vs_bare"), 1.1, 1e-12);
  EXPECT_DOUBLE_EQ(FigureValue(figures, "ratio.contention16_vs_single"), 0.9);
  EXPECT_DOUBLE_EQ(FigureValue(figures, "ratio.contention16_p99_vs_p50"), 10.0);
  EXPECT_DOUBLE_EQ(FigureValue(figures, "ratio.contention16_thread_share_min"), 0.5);
}

TEST(BenchReportTest, LoadFiguresCompareOnlyWhenAnotherLibraryRan) {
  BenchResults ours;
  for (double p50 : {300.0, 900.0, 330.0}) ours.Case("load.current", "ours").AddRound(SamplesOf({p50}));
  const std::vector<Figure> alone = ComputeFigures(ours);
  EXPECT_DOUBLE_EQ(FigureValue(alone, "us.load_unload"), 330.0);
  for (const Figure& f : alone) EXPECT_EQ(f.key.find("before"), std::string::npos) << f.key;

  // After over before, round by round: 0.5, 0.6 and 0.6 (the pooled
  // medians would give 0.55).
  BenchResults both = ours;
  for (double p50 : {600.0, 1500.0, 550.0}) both.Case("load.compared", "before").AddRound(SamplesOf({p50}));
  const std::vector<Figure> figures = ComputeFigures(both);
  EXPECT_DOUBLE_EQ(FigureValue(figures, "us.load_unload_before"), 600.0);
  EXPECT_NEAR(FigureValue(figures, "ratio.load_unload_after_vs_before"), 0.6, 1e-12);
}

TEST(BenchReportTest, GoalsHonourTheirLimitsAndDirections) {
  struct Case {
    const char* name;
    std::string key;
    double value;
    bool met;
  };
  const Case cases[] = {
      {"at most: on the limit", "ratio.call_vs_bare", 0.88, true},
      {"at most: above", "ratio.call_vs_bare", 0.89, false},
      {"faster than: on the limit misses", "ratio.call_vs_pipe", 1.0, false},
      {"at least: on the limit", "ratio.contention16_vs_single", 0.9, true},
      {"at least: below", "ratio.contention16_vs_single", 0.89, false},
      {"under: on the limit misses", "ms.decide_full_history", 20.0, false},
  };
  for (const Case& c : cases) {
    // Without this flag a key that no goal uses would pass unnoticed, as the loop would only skip.
    bool found = false;
    // CheckGoals gets a single figure, so goals on other keys must come back as not measured.
    for (const GoalCheck& goal : CheckGoals({{c.key, c.value}})) {
      if (goal.figureKey != c.key) {
        EXPECT_FALSE(goal.measured) << c.name << ": " << goal.figureKey;
        continue;
      }
      found = true;
      EXPECT_TRUE(goal.measured) << c.name;
      EXPECT_EQ(goal.met, c.met) << c.name;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

}  // namespace
}  // namespace kiv::bench
