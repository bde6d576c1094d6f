#include "records/TrendThinning.h"

#include <algorithm>
#include <cmath>

namespace orlenta {
namespace {

QPointF Drawn(const TTrendPoint& point) { return {static_cast<qreal>(point.Ms), point.Value}; }

}  // namespace

QList<QPointF> PointsToDraw(const std::deque<TTrendPoint>& points, qint64 from_ms, qint64 to_ms, int columns) {
  const auto by_time = [](const TTrendPoint& point, qint64 ms) { return point.Ms < ms; };
  const auto first = std::lower_bound(points.begin(), points.end(), from_ms, by_time);
  const auto last = std::lower_bound(first, points.end(), to_ms + 1, by_time);
  QList<QPointF> drawn;
  columns = std::max(columns, 1);
  if (last - first <= 2 * columns) {
    for (auto it = first; it != last; ++it)
      if (std::isfinite(it->Value)) drawn.append(Drawn(*it));
    return drawn;
  }
  drawn.reserve(2 * columns);
  const double span = static_cast<double>(to_ms - from_ms) + 1;
  auto it = first;
  while (it != last) {
    const int column = static_cast<int>((it->Ms - from_ms) * columns / span);
    const TTrendPoint* low = nullptr;
    const TTrendPoint* high = nullptr;
    for (; it != last && static_cast<int>((it->Ms - from_ms) * columns / span) == column; ++it) {
      if (!std::isfinite(it->Value)) continue;
      if (!low || it->Value < low->Value) low = &*it;
      if (!high || it->Value > high->Value) high = &*it;
    }
    if (!low) continue;
    if (low == high) {
      drawn.append(Drawn(*low));
    } else if (low->Ms <= high->Ms) {
      drawn.append({Drawn(*low), Drawn(*high)});
    } else {
      drawn.append({Drawn(*high), Drawn(*low)});
    }
  }
  return drawn;
}

}  // namespace orlenta
