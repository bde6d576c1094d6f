#include "controls/DigitPaintBatch.h"

#include <QRegion>
#include <map>

namespace orlenta {
namespace {

// Digits live on the user-interface thread only; a thread of its own never sees a batch.
thread_local TDigitPaintBatch* open_batch = nullptr;

}  // namespace

TDigitPaintBatch::TDigitPaintBatch() : outer_(open_batch) { open_batch = this; }

bool TDigitPaintBatch::Note(QWidget* widget, const QRegion& area) {
  if (!open_batch) return false;
  TDigitPaintBatch* outermost = open_batch;
  while (outermost->outer_) outermost = outermost->outer_;
  outermost->noted_.push_back({widget, area});
  return true;
}

TDigitPaintBatch::~TDigitPaintBatch() {
  open_batch = outer_;
  if (outer_) return;  // the outermost holds what was noted
  // One pass per parent over the noted digits' areas: the parent's background first,
  // then every child there, as a repaint of each digit alone would have painted them.
  // A digit without a parent is painted once itself, however often it was noted.
  std::map<QWidget*, QRegion> areas;
  for (const TNoted& noted : noted_) {
    if (!noted.Widget) continue;
    if (QWidget* parent = noted.Widget->parentWidget())
      areas[parent] += noted.Area.translated(noted.Widget->pos());
    else
      areas[noted.Widget] += noted.Area;
  }
  for (const auto& [widget, area] : areas) widget->repaint(area);
}

}  // namespace orlenta
