/*
 * Writes a reading, or blanks, to the digits of a row. TReadingRows checks the row number and that
 * the row is complete, then passes the row to ShowFigures or BlankRow, which use its pointers
 * without checking them again.
 */
#include "readings/ReadingRow.h"

#include <algorithm>

#include "controls/DigitPaintBatch.h"

namespace orlenta {

bool TReadingRowControls::Complete() const {
  return Sign && Unit && std::all_of(Positions.begin(), Positions.end(), [](TDigit* d) { return d; });
}

void ShowFigures(const TReadingRowControls& row, const TReadingFigures& figures) {
  const TDigitPaintBatch batch;  // the row is painted once, when it is all written
  for (std::size_t i = 0; i < row.Positions.size(); ++i) row.Positions[i]->SetDp(figures.Points[i]);
  row.Sign->SetValue(figures.Sign);
  for (std::size_t i = 0; i < row.Positions.size(); ++i) row.Positions[i]->SetValue(figures.Chars[i]);
}

void BlankRow(const TReadingRowControls& row) {
  const TDigitPaintBatch batch;
  row.Unit->clear();
  for (TDigit* digit : row.Positions) digit->SetDp(false);
  row.Sign->SetValue(' ');
  for (TDigit* digit : row.Positions) digit->SetValue(' ');
}

const TReadingRowControls* TReadingRows::Row(std::uint8_t row) const {
  // Row 0 has to be stopped here, as row - 1 would index far outside the array.
  if (row < 1 || row > Rows.size()) return nullptr;
  const TReadingRowControls& controls = Rows[row - 1];
  return controls.Complete() ? &controls : nullptr;
}

void TReadingRows::ShowValue(std::uint8_t row, std::uint8_t Dp, double value) {
  // With Dp 1, 12.5 becomes the characters 1, 2, 5, 0 with the point after the second.
  if (const TReadingRowControls* controls = Row(row)) ShowFigures(*controls, FormatReading(Dp, value));
}

void TReadingRows::ClearRow(std::uint8_t row) {
  if (const TReadingRowControls* controls = Row(row)) BlankRow(*controls);
}

}  // namespace orlenta
