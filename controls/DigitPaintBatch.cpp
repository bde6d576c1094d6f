#include "controls/DigitPaintBatch.h"

#include <QRegion>
#include <algorithm>
#include <map>

namespace orlenta {
namespace {

// Digits live on the user-interface thread only; a thread of its own never sees a batch.
thread_local TDigitPaintBatch* open_batch = nullptr;

}  // namespace

TDigitPaintBatch::TDigitPaintBatch() : outer_(open_batch) { open_batch = this; }

bool TDigitPaintBatch::Note(QWidget* widget) {
  if (!open_batch) return false;
  TDigitPaintBatch* outermost = open_batch;
  while (outermost->outer_) outermost = outermost->outer_;
  if (std::find(outermost->noted_.begin(), outermost->noted_.end(), widget) == outermost->noted_.end())
    outermost->noted_.emplace_back(widget);
  return true;
}

TDigitPaintBatch::~TDigitPaintBatch() {
  open_batch = outer_;
  if (outer_) return;  // the outermost holds what was noted
  // One pass per parent over the noted digits' areas: the parent's background first,
  // then every child there, as a repaint of each digit alone would have painted them.
  std::map<QWidget*, QRegion> areas;
  for (const QPointer<QWidget>& widget : noted_) {
    if (!widget) continue;
    if (QWidget* parent = widget->parentWidget())
      areas[parent] += widget->geometry();
    else
      widget->repaint();
  }
  for (const auto& [parent, area] : areas) parent->repaint(area);
}

}  // namespace orlenta
