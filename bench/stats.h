#pragma once
// The few figures a benchmark reports of a set of measurements.

#include <cstddef>
#include <vector>

namespace orlenta::bench {

struct TSummary {
  std::size_t Count = 0;
  double Min = 0;
  double Median = 0;
  double P95 = 0;
  double Max = 0;
};

// Percentiles by the nearest rank: the smallest value with at least that share of the
// values at or below it, so every figure is one that was measured. The median of an
// even count is the mean of the middle two. Empty input gives all zeros.
TSummary Summarize(std::vector<double> values);

// The nearest-rank percentile (0 < p <= 100) of values sorted in ascending order.
double NearestRank(const std::vector<double>& sorted, double p);

}  // namespace orlenta::bench
