#pragma once
// Latency samples of one benchmark case and the figures drawn from them.
//
// Percentiles follow the nearest-rank rule: the p-th percentile of n samples
// is the sample of rank ceil(p / 100 * n) in ascending order (rank 1 for
// p = 0), so p100 is the maximum and the p50 of an even count is the lower of
// the two middle samples. Median, for the few per-round figures of a run,
// takes the mean of the two middle values of an even count.

#include <cstddef>
#include <string>
#include <vector>

namespace kiv::bench {

class LatencySamples {
 public:
  void Add(double microseconds);
  void Append(const LatencySamples& other);
  void Reserve(size_t count) { values_.reserve(count); }

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  // 0 for an empty set.
  double Percentile(double percent) const;
  double Max() const { return Percentile(100.0); }
  // Ascending.
  const std::vector<double>& Sorted() const;

 private:
  mutable std::vector<double> values_;
  mutable bool sorted_ = true;
};

// 0 for no values.
double Median(std::vector<double> values);

// The empirical distribution as "microseconds fraction" lines (fraction of
// samples at or below that latency), thinned to about maxPoints lines but
// always with the first and the last sample; empty for no samples.
std::string CumulativeDistribution(const LatencySamples& samples, size_t maxPoints);

// The samples as text, one value in microseconds per line in ascending
// order, and back; parsing stops at the first text that is no number.
std::string FormatSamples(const LatencySamples& samples);
LatencySamples ParseSamples(const std::string& text);

}  // namespace kiv::bench
