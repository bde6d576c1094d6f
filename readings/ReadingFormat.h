#pragma once
// What a readings row shows for a value: a sign, four characters and the decimal point,
// worked out apart from the widgets that show it.

#include <array>
#include <cstdint>
#include <string>

namespace orlenta {

struct TReadingFigures {
  char Sign = ' ';                                // "-" or " "
  std::array<char, 4> Chars{' ', ' ', ' ', ' '};  // positions 1 to 4
  std::array<bool, 4> Points{};                   // the point of positions 1 to 4

  friend bool operator==(const TReadingFigures&, const TReadingFigures&) = default;
};

// The four characters shown for a reading the row cannot show: too large for four
// digits, too large for the count to be taken at all, or not a number. Dashes with no
// point cannot be mistaken for a reading; the sign position still tells a negative one.
inline constexpr std::array<char, 4> kOverflowChars{'-', '-', '-', '-'};

// The multiplier that brings the digit after the last shown one before the point.
double ReadingMultiplier(std::uint8_t Dp);

// The value with the parameter's decimal-point code `Dp` (digits before the point minus
// one; 4 and above: no point), rounded on the last digit with halves going up and
// leading zeros blanked up to the digit that carries the point.
TReadingFigures FormatReading(std::uint8_t Dp, double value);

// The same reading as text, as the row shows it: the sign when negative, the characters
// without the blanks that lead, and the point after the character that carries it
// ("-12.5", "0.500", "----").
std::string ReadingText(std::uint8_t Dp, double value);

}  // namespace orlenta
