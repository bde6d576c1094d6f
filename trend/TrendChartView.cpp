#include "trend/TrendChartView.h"

#include <QWheelEvent>
#include <algorithm>

namespace orlenta {
namespace {

// A wheel's notch, in the eighths of a degree Qt counts in.
constexpr double kNotch = 120.0;

}  // namespace

TTrendChartView::TTrendChartView(QWidget* parent) : QChartView(parent) { setRenderHint(QPainter::Antialiasing); }

void TTrendChartView::wheelEvent(QWheelEvent* e) {
  const QRectF plot = chart()->plotArea();
  const QPointF at = chart()->mapFromScene(mapToScene(e->position().toPoint()));
  const double steps = e->angleDelta().y() / kNotch;
  if (plot.width() <= 0 || steps == 0) {
    e->ignore();
    return;
  }
  emit WheelZoom(std::clamp((at.x() - plot.left()) / plot.width(), 0.0, 1.0), steps);
  e->accept();
}

}  // namespace orlenta
