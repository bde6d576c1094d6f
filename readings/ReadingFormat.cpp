#include "readings/ReadingFormat.h"

#include <cstdint>

namespace orlenta {
namespace {

// The first product that no longer fits a signed 32-bit count.
constexpr double kCountLimit = 2147483648.0;
constexpr std::int32_t kLargestShown = 9999;

TReadingFigures Overflow(char sign) {
  TReadingFigures figures;
  figures.Sign = sign;
  figures.Chars = kOverflowChars;
  return figures;
}

}  // namespace

double ReadingMultiplier(std::uint8_t Dp) {
  switch (Dp) {
    case 0:
      return 10000.0;
    case 1:
      return 1000.0;
    case 2:
      return 100.0;
    default:
      return 10.0;
  }
}

TReadingFigures FormatReading(std::uint8_t Dp, double value) {
  TReadingFigures figures;
  // A negative zero compares equal to zero and so shows no sign.
  if (value < 0) {
    figures.Sign = '-';
    value = -value;
  }
  const double product = value * ReadingMultiplier(Dp);
  // Written so that NaN fails too: neither it nor a product beyond the 32-bit range may
  // reach the conversion below.
  if (!(product < kCountLimit)) return Overflow(figures.Sign);
  const auto truncated = static_cast<std::int32_t>(product);
  // The product keeps one digit beyond the last shown; it rounds that one, halves up.
  const std::int32_t count = truncated / 10 + (truncated % 10 >= 5 ? 1 : 0);
  if (count > kLargestShown) return Overflow(figures.Sign);

  figures.Chars = {static_cast<char>('0' + count / 1000), static_cast<char>('0' + count / 100 % 10),
                   static_cast<char>('0' + count / 10 % 10), static_cast<char>('0' + count % 10)};
  const int point_position = Dp + 1;
  bool leading = true;
  for (int position = 1; position <= 4; ++position) {
    char& c = figures.Chars[position - 1];
    if (c != '0') {
      leading = false;
    } else if (leading && position < point_position) {
      c = ' ';
    }
    figures.Points[position - 1] = position == point_position;
  }
  return figures;
}

std::string ReadingText(std::uint8_t Dp, double value) {
  const TReadingFigures figures = FormatReading(Dp, value);
  std::string text;
  if (figures.Sign == '-') text += '-';
  for (std::size_t i = 0; i < figures.Chars.size(); ++i) {
    if (figures.Chars[i] != ' ') text += figures.Chars[i];
    if (figures.Points[i]) text += '.';
  }
  return text;
}

}  // namespace orlenta
