#pragma once
// The chart's view: the wheel zooms the time axis around the cursor instead of
// scrolling; the window decides what the new span shows.

#include <QChartView>

namespace orlenta {

class TTrendChartView : public QChartView {
  Q_OBJECT

 public:
  explicit TTrendChartView(QWidget* parent = nullptr);

 signals:
  // `at` is where the cursor stood across the plot area, 0 at its left edge and 1 at
  // its right; `steps` the wheel's notches, positive away from the user (zoom in).
  void WheelZoom(double at, double steps);

 protected:
  void wheelEvent(QWheelEvent* e) override;
};

}  // namespace orlenta
