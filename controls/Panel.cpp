#include "controls/Panel.h"

#include <QPaintEvent>

namespace orlenta {

TPanel::TPanel(QWidget* parent) : QFrame(parent) { setAutoFillBackground(true); }

void TPanel::paintEvent(QPaintEvent* event) {
  // The frame is all a frame paints; inside its contents it leaves the pixels alone.
  if (contentsRect().contains(event->region().boundingRect())) return;
  QFrame::paintEvent(event);
}

}  // namespace orlenta
