// What a row shows for a reading: sign, rounding on the last digit, blanked leading
// zeros, the point, and the mark for readings that do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "readings/ReadingFormat.h"

using namespace orlenta;

namespace {

struct ReadingCase {
  const char* name;
  double value;
  std::uint8_t Dp;
  char sign;
  const char* chars;  // positions 1 to 4
  int point;          // the position whose point is lit, 0 for none
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }

// "-12.34" style, so that a failure reads as the row would.
std::string Shown(const TReadingFigures& f) {
  std::string text(1, f.Sign);
  for (std::size_t i = 0; i < f.Chars.size(); ++i) {
    text += f.Chars[i];
    if (f.Points[i]) text += '.';
  }
  return text;
}

std::string Shown(const ReadingCase& c) {
  std::string text(1, c.sign);
  for (int i = 0; i < 4; ++i) {
    text += c.chars[i];
    if (c.point == i + 1) text += '.';
  }
  return text;
}

class FormatReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(FormatReadingTest, ShowsTheseFigures) {
  const ReadingCase& c = GetParam();
  ASSERT_EQ(std::string(c.chars).size(), 4u);
  const TReadingFigures figures = FormatReading(c.Dp, c.value);
  EXPECT_EQ(Shown(figures), Shown(c));
  // Exactly the one point, and the characters as they are.
  TReadingFigures expected;
  expected.Sign = c.sign;
  for (int i = 0; i < 4; ++i) {
    expected.Chars[i] = c.chars[i];
    expected.Points[i] = c.point == i + 1;
  }
  EXPECT_EQ(figures, expected);
}

auto Name = [](const ::testing::TestParamInfo<ReadingCase>& info) { return info.param.name; };

// Readings arrive as single-precision numbers; the table takes them as the device sends them.
INSTANTIATE_TEST_SUITE_P(
    DeviceReadings, FormatReadingTest,
    ::testing::Values(ReadingCase{"FivePointFive", 5.5f, 2, ' ', "  55", 3},
                      ReadingCase{"PointOneTwoThree", 0.123f, 0, ' ', "0123", 1},
                      ReadingCase{"NegativeTwelve", -12.34f, 1, '-', "1234", 2},
                      ReadingCase{"OneSeventyThree", 173.2f, 2, ' ', "1732", 3},
                      ReadingCase{"ZeroDp3", 0.0, 3, ' ', "   0", 4},
                      ReadingCase{"ZeroDp0", 0.0, 0, ' ', "0000", 1},
                      ReadingCase{"ZeroDp1", 0.0, 1, ' ', " 000", 2},
                      ReadingCase{"ZeroDp2", 0.0, 2, ' ', "  00", 3},
                      ReadingCase{"FiveHundredths", 0.05f, 1, ' ', " 005", 2},
                      ReadingCase{"TwelveRoundsUp", 12.345f, 1, ' ', "1235", 2},
                      ReadingCase{"CarryIntoANewDigit", 99.99f, 2, ' ', "1000", 3},
                      ReadingCase{"TinyNegative", -0.00004f, 0, '-', "0000", 1},
                      ReadingCase{"TwoAndAHalfDp3", 2.5f, 3, ' ', "   3", 4},
                      ReadingCase{"SevenNoPoint", 7.0f, 4, ' ', "   7", 0},
                      ReadingCase{"ZeroNoPoint", 0.0f, 4, ' ', "    ", 0}),
    Name);

INSTANTIATE_TEST_SUITE_P(
    Rounding, FormatReadingTest,
    ::testing::Values(ReadingCase{"OneAndAHalfGoesUp", 1.5, 3, ' ', "   2", 4},
                      ReadingCase{"HalfGoesUpNotToEven", 0.125, 1, ' ', " 013", 2},
                      ReadingCase{"BelowHalfGoesDown", 0.124, 1, ' ', " 012", 2},
                      ReadingCase{"NegativeHalfGoesAway", -2.5, 3, '-', "   3", 4},
                      ReadingCase{"HalfWithoutPoint", 4.5, 4, ' ', "   5", 0},
                      ReadingCase{"NegativeRoundsToZero", -0.04, 3, '-', "   0", 4},
                      ReadingCase{"NegativeZero", -0.0, 2, ' ', "  00", 3},
                      ReadingCase{"SmallestNegative", -std::numeric_limits<double>::denorm_min(), 1,
                                  '-', " 000", 2}),
    Name);

INSTANTIATE_TEST_SUITE_P(
    Blanking, FormatReadingTest,
    ::testing::Values(ReadingCase{"InnerZerosStay", 1.005, 2, ' ', "  10", 3},
                      ReadingCase{"ZerosAfterTheFirstDigitStay", 100.0, 4, ' ', " 100", 0},
                      ReadingCase{"EveryHighDpIsNoPoint", 42.0, 255, ' ', "  42", 0},
                      ReadingCase{"LargestShown", 9999.4, 3, ' ', "9999", 4},
                      ReadingCase{"LargestShownNoPoint", 9999.0, 200, ' ', "9999", 0}),
    Name);

// No digits that read as another number: dashes, no point, the sign where there is one.
INSTANTIATE_TEST_SUITE_P(
    Overflow, FormatReadingTest,
    ::testing::Values(
        ReadingCase{"CarryToFiveDigits", 9.9996, 0, ' ', "----", 0},
        ReadingCase{"HalfCarriesToFiveDigits", 9999.5, 3, ' ', "----", 0},
        ReadingCase{"FiveDigits", 12345.0, 4, ' ', "----", 0},
        ReadingCase{"NegativeFiveDigits", -1234.5, 2, '-', "----", 0},
        ReadingCase{"CountAtTheEndOf32Bits", 214748364.75, 4, ' ', "----", 0},
        ReadingCase{"CountBeyond32Bits", 214748364.8125, 4, ' ', "----", 0},
        ReadingCase{"Huge", 1e300, 1, ' ', "----", 0},
        ReadingCase{"HugeNegative", -1e300, 1, '-', "----", 0},
        ReadingCase{"Infinity", std::numeric_limits<double>::infinity(), 2, ' ', "----", 0},
        ReadingCase{"NegativeInfinity", -std::numeric_limits<double>::infinity(), 2, '-', "----",
                    0},
        ReadingCase{"NaN", std::numeric_limits<double>::quiet_NaN(), 1, ' ', "----", 0},
        ReadingCase{"NegativeNaN", -std::numeric_limits<double>::quiet_NaN(), 1, ' ', "----", 0}),
    Name);

TEST(ReadingMultiplierTest, BringsOneDigitBeyondTheLastShownBeforeThePoint) {
  EXPECT_EQ(ReadingMultiplier(0), 10000.0);
  EXPECT_EQ(ReadingMultiplier(1), 1000.0);
  EXPECT_EQ(ReadingMultiplier(2), 100.0);
  for (int Dp : {3, 4, 5, 128, 255})
    EXPECT_EQ(ReadingMultiplier(static_cast<std::uint8_t>(Dp)), 10.0) << Dp;
}

// The overflow mark cannot be confused with any reading: no reading that fits shows a
// dash in a digit position.
TEST(OverflowMarkTest, NoReadingThatFitsShowsADashInADigitPosition) {
  for (int Dp = 0; Dp <= 4; ++Dp) {
    for (int count = 0; count <= 9999; count += 37) {
      const double value = count * 10.0 / ReadingMultiplier(static_cast<std::uint8_t>(Dp));
      const TReadingFigures figures = FormatReading(static_cast<std::uint8_t>(Dp), -value);
      for (char c : figures.Chars) ASSERT_NE(c, '-') << "Dp " << Dp << " count " << count;
    }
  }
}

// The text of a row, as a table shows a reading: what the digits show, nothing else.
TEST(ReadingTextTest, IsWhatTheRowShowsWithoutTheBlanks) {
  const struct {
    std::uint8_t Dp;
    double value;
    const char* text;
  } cases[] = {
      {2, 230.5, "230.5"}, {0, 1.25, "1.250"},   {1, -12.5, "-12.50"}, {3, 0.5, "1."},
      {3, 1234, "1234."},  {4, 1234, "1234"},    {1, 0, "0.00"},       {2, 99999, "----"},
      {1, -1e300, "-----"}, {0, 0.00004, "0.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadingText(c.Dp, c.value), c.text) << int(c.Dp) << " " << c.value;
}

}  // namespace
