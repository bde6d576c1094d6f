/*
 * Reduces a set of measurements to its count, extremes, median and 95th percentile, working on a
 * sorted copy.
 */
#include "bench/stats.h"

#include <algorithm>
#include <cmath>

namespace orlenta::bench {

double NearestRank(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  // Ten values at p = 95 give ceil(9.5) = 10, so index 9; the clamp below keeps a rank of 0 from
  // wrapping.
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

TSummary Summarize(std::vector<double> values) {
  TSummary s;
  if (values.empty()) return s;
  std::ranges::sort(values);
  const std::size_t n = values.size();
  s.Count = n;
  s.Min = values.front();
  s.Max = values.back();
  s.Median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.P95 = NearestRank(values, 95);
  return s;
}

}  // namespace orlenta::bench
