/*
 * Collects latencies and draws percentiles, a distribution and text from them. Sorting is put off
 * until a reader needs it and is done in place, so even the const readers may change the object
 * and must not share it between threads unguarded.
 */
#include "bench/support/latency_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kiv::bench {

void LatencySamples::Add(double microseconds) {
  // Values added in ascending order keep the set sorted and spare a later sort.
  if (!values_.empty() && microseconds < values_.back()) sorted_ = false;
  values_.push_back(microseconds);
}

void LatencySamples::Append(const LatencySamples& other) {
  for (double v : other.values_) Add(v);
}

const std::vector<double>& LatencySamples::Sorted() const {
  if (!sorted_) {
    std::sort(values_.begin(), values_.end());
    sorted_ = true;
  }
  return values_;
}

double LatencySamples::Percentile(double percent) const {
  const std::vector<double>& sorted = Sorted();
  if (sorted.empty()) return 0.0;
  const double n = static_cast<double>(sorted.size());
  // For 10 samples, p50 gives rank 5 and p99 gives ceil(9.9) = 10; the clamp lifts rank 0 to 1.
  size_t rank = static_cast<size_t>(std::ceil(percent / 100.0 * n));
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

std::string CumulativeDistribution(const LatencySamples& samples, size_t maxPoints) {
  const std::vector<double>& sorted = samples.Sorted();
  std::string out;
  if (sorted.empty()) return out;
  const size_t n = sorted.size();
  const size_t step = std::max<size_t>(1, n / std::max<size_t>(1, maxPoints));
  char line[64];
  for (size_t i = 0; i < n;) {
    // The last of a run of equal samples carries the run's fraction.
    size_t last = i;
    while (last + 1 < n && sorted[last + 1] == sorted[i]) ++last;
    // For 1, 1, 2, 3 the first line is "1.00 0.500000", as two of four samples are covered.
    std::snprintf(line, sizeof line, "%.2f %.6f\n", sorted[i], static_cast<double>(last + 1) / static_cast<double>(n));
    out += line;
    if (last >= n - 1) return out;
    i = std::max(i + step, last + 1);
  }
  // Reached when the step jumped past the end, so the last sample still gets its line.
  std::snprintf(line, sizeof line, "%.2f %.6f\n", sorted[n - 1], 1.0);
  out += line;
  return out;
}

std::string FormatSamples(const LatencySamples& samples) {
  std::string text;
  char line[32];
  for (double v : samples.Sorted()) {
    std::snprintf(line, sizeof line, "%.2f\n", v);
    text += line;
  }
  return text;
}

LatencySamples ParseSamples(const std::string& text) {
  LatencySamples samples;
  const char* cursor = text.c_str();
  char* end = nullptr;
  // strtod skips the line breaks itself and leaves end at cursor when it finds no number, which
  // ends the loop.
  for (double v = std::strtod(cursor, &end); end != cursor; v = std::strtod(cursor, &end)) {
    samples.Add(v);
    cursor = end;
  }
  return samples;
}

}  // namespace kiv::bench
