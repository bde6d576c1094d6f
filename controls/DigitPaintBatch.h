#pragma once
// Digits written together paint together. While a batch is open on the user-interface
// thread, a digit that must repaint is noted instead; when the batch closes, every
// noted digit is painted in one pass over their parent, before the closing returns.
// A row of five digits rewritten with a new reading is then painted once, not five
// times, each time with its neighbours' overlapping edges. What ends on the screen is
// the same, and it is there as soon as the write of the row returns.
//
//   {
//     const TDigitPaintBatch batch;
//     for (TDigit* d : row) d->SetValue(...);
//   }  // painted here
//
// Batches nest; the outermost paints.

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <vector>

namespace orlenta {

class TDigitPaintBatch {
 public:
  TDigitPaintBatch();
  ~TDigitPaintBatch();
  TDigitPaintBatch(const TDigitPaintBatch&) = delete;
  TDigitPaintBatch& operator=(const TDigitPaintBatch&) = delete;

  // Notes the widget's area (its own coordinates) for the open batch and says true;
  // false when none is open, and the widget should repaint now.
  static bool Note(QWidget* widget, const QRegion& area);

 private:
  TDigitPaintBatch* outer_;
  struct TNoted {
    QPointer<QWidget> Widget;
    QRegion Area;
  };
  std::vector<TNoted> noted_;
};

}  // namespace orlenta
