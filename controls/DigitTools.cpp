/*
 * Setting a colour stores it before emitting Changed(), so a directly called listener already
 * reads the new one; setting the colour already held returns early and emits nothing.
 */
#include "controls/DigitTools.h"

namespace orlenta {

TDigitPen::TDigitPen(const QColor& color, QObject* parent)
    : TDigitTool(parent), pen_(color, 1, Qt::SolidLine) {}

void TDigitPen::SetColor(const QColor& color) {
  if (pen_.color() == color) return;
  pen_.setColor(color);
  emit Changed();
}

TDigitBrush::TDigitBrush(const QColor& color, QObject* parent)
    : TDigitTool(parent), brush_(color, Qt::SolidPattern) {}

void TDigitBrush::SetColor(const QColor& color) {
  if (brush_.color() == color) return;
  brush_.setColor(color);
  emit Changed();
}

}  // namespace orlenta
