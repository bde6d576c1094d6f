#pragma once
// What of a parameter's points the chart draws: a line costs time per point, and a
// screen column shows no more than its lowest and highest point anyway.

#include <QList>
#include <QPointF>
#include <deque>

#include "records/TrendSeries.h"

namespace orlenta {

// The points from `from_ms` to `to_ms` (both included) as (ms since the epoch, value),
// in time order, values that are no number left out. When there are more than two per
// column, each of `columns` equal slices of the time span gives its lowest and its
// highest point in their own order, so that a spike still shows.
QList<QPointF> PointsToDraw(const std::deque<TTrendPoint>& points, qint64 from_ms, qint64 to_ms, int columns);

}  // namespace orlenta
