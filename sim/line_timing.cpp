#include "sim/line_timing.h"

#include <algorithm>

namespace orlenta::sim {

Duration LineTiming::CharTime() const { return std::chrono::duration_cast<Duration>(orlenta::CharTime(baud)); }

Duration LineTiming::WireTime(std::size_t chars) const { return CharTime() * static_cast<std::int64_t>(chars); }

Duration LineTiming::Gap() const {
  const auto gap = std::chrono::duration_cast<Duration>(CharTime() * gap_chars);
  return std::max(gap, kMinimumGap);
}

}  // namespace orlenta::sim
