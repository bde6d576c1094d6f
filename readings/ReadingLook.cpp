/*
 * Gives a readings digit its fixed size, its colours and a blank starting state.
 */
#include "readings/ReadingLook.h"

#include <QColor>
#include <QPalette>

namespace orlenta {

void SetUpReadingDigit(TDigit& digit) {
  const QColor green(0, 128, 0);
  digit.resize(kReadingDigitWidth, kReadingDigitHeight);
  digit.SetBars(TBars{});
  digit.OnPen()->SetColor(green);
  digit.OffPen()->SetColor(Qt::white);
  digit.OnBrush()->SetColor(green);
  // Read from the digit's own palette when this runs, not fixed like the green.
  digit.OffBrush()->SetColor(digit.palette().color(QPalette::Button));
  digit.SetValue(' ');
  digit.SetShift(0);
  digit.SetDp(false);
}

}  // namespace orlenta
