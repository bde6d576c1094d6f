#pragma once
// The three readings rows of the main window: each a sign position, four digit
// positions and the unit label, showing one measured parameter.

#include <QLabel>
#include <array>
#include <cstdint>

#include "controls/Digit.h"
#include "readings/ReadingFormat.h"

namespace orlenta {

// The controls of one row, plugged in by the window that lays them out.
struct TReadingRowControls {
  TDigit* Sign = nullptr;
  std::array<TDigit*, 4> Positions{};  // left to right
  QLabel* Unit = nullptr;

  bool Complete() const;
};

// Writes the point flags of positions 1 to 4 first and the characters after, left to
// right: a point shows only when its digit's character changes, which is why a row is
// cleared before its first reading.
void ShowFigures(const TReadingRowControls& row, const TReadingFigures& figures);

// No sign, no digits, no point, no unit.
void BlankRow(const TReadingRowControls& row);

class TReadingRows {
 public:
  // Row n at index n − 1. A row not fully plugged in is left alone.
  std::array<TReadingRowControls, 3> Rows;

  // Rows are numbered 1 to 3; any other number changes nothing.
  void ShowValue(std::uint8_t row, std::uint8_t Dp, double value);
  void ClearRow(std::uint8_t row);

 private:
  const TReadingRowControls* Row(std::uint8_t row) const;
};

}  // namespace orlenta
