// Where the segments fall in pixels: scaling, slant, and rounding of exact halves.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "controls/SegmentGeometry.h"

namespace orlenta {
// Readable failures: "(8, 0)" rather than eight raw bytes.
void PrintTo(const TPixel& pixel, std::ostream* out) {
  *out << '(' << pixel.x << ", " << pixel.y << ')';
}
}  // namespace orlenta

using namespace orlenta;

namespace {

struct GeometryCase {
  const char* name;
  int width;
  int height;
  int shift;
  TBar bar;
  TSegmentPixels expected;
};

void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.name; }

class SegmentGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(SegmentGeometry, VerticesFallOnThesePixels) {
  const GeometryCase& c = GetParam();
  EXPECT_EQ(SegmentPixels(c.bar, c.width, c.height, c.shift), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentGeometry,
    ::testing::Values(
        // The readings digits.
        GeometryCase{"Readings_Up",
                     57,
                     81,
                     0,
                     brUp,
                     {{{8, 0}, {36, 0}, {39, 3}, {31, 11}, {13, 11}, {5, 3}}}},
        GeometryCase{"Readings_Middle",
                     57,
                     81,
                     0,
                     brMiddle,
                     {{{10, 32}, {34, 32}, {39, 38}, {34, 43}, {10, 43}, {5, 38}}}},
        GeometryCase{"Readings_Point",
                     57,
                     81,
                     0,
                     brPoint,
                     {{{49, 68}, {54, 73}, {54, 73}, {49, 78}, {49, 78}, {44, 73}}}},
        // 15 × (81 / 30) is 40.5 with exact factors; the float factor is a hair above.
        GeometryCase{"Readings_LeftDown_FloatScale",
                     57,
                     81,
                     0,
                     brLeftDown,
                     {{{3, 41}, {10, 49}, {10, 65}, {3, 73}, {0, 70}, {0, 43}}}},
        // A newly made digit: 18 × 30, leaning 2 pixels.
        GeometryCase{
            "Default_Up", 18, 30, 2, brUp, {{{4, 0}, {12, 0}, {13, 1}, {10, 4}, {5, 4}, {3, 1}}}},
        // Scale 1 and a slant of 1: halfway down every x gains exactly one half, which
        // goes to the even neighbour (1.5 to 2, 16.5 to 16).
        GeometryCase{"HalfX_LeftDown",
                     23,
                     30,
                     1,
                     brLeftDown,
                     {{{2, 15}, {4, 18}, {4, 24}, {1, 27}, {0, 26}, {0, 16}}}},
        GeometryCase{"HalfX_RightDown",
                     23,
                     30,
                     1,
                     brRightDown,
                     {{{16, 15}, {17, 16}, {17, 26}, {16, 27}, {13, 24}, {13, 18}}}},
        // Half height: odd rows fall on halves (1, 2.5, 5, 6.5, 6, 1.5).
        GeometryCase{"HalfY_LeftUp",
                     22,
                     15,
                     0,
                     brLeftUp,
                     {{{1, 1}, {4, 2}, {4, 5}, {1, 6}, {0, 6}, {0, 2}}}},
        // A negative slant leans the top to the left, past the control's edge.
        GeometryCase{"BackSlant_Up",
                     18,
                     30,
                     -4,
                     brUp,
                     {{{-1, 0}, {10, 0}, {11, 1}, {9, 4}, {2, 4}, {-2, 1}}}},
        GeometryCase{"BackSlant_Down",
                     18,
                     30,
                     -4,
                     brDown,
                     {{{4, 25}, {11, 25}, {15, 28}, {14, 29}, {3, 29}, {2, 28}}}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

// The slant moves the top edge of the grid `shift` pixels to the right and keeps the
// rows; with the width grown by the same amount the scale is unchanged.
TEST(SegmentSlant, MovesTheTopEdgeByTheShiftAndKeepsTheRows) {
  const TDigitPixels upright = DigitPixels(22, 30, 0);
  for (int shift : {1, 5, 12}) {
    SCOPED_TRACE(shift);
    const TDigitPixels slanted = DigitPixels(22 + shift, 30, shift);
    for (int bar = 0; bar < kBarCount; ++bar) {
      for (std::size_t i = 0; i < upright[bar].size(); ++i) {
        EXPECT_EQ(slanted[bar][i].y, upright[bar][i].y);
        EXPECT_GE(slanted[bar][i].x, upright[bar][i].x);
        EXPECT_LE(slanted[bar][i].x, upright[bar][i].x + shift);
        if (upright[bar][i].y == 0) {
          EXPECT_EQ(slanted[bar][i].x, upright[bar][i].x + shift);
        }
      }
    }
  }
}

// Neither the slant nor the size is bounded; the pixels must stay defined.
TEST(SegmentSlant, ExtremeShiftsKeepTheRowsAndStayInRange) {
  const TDigitPixels upright = DigitPixels(18, 30, 0);
  for (int shift : {INT_MIN, INT_MAX}) {
    SCOPED_TRACE(shift);
    const TDigitPixels slanted = DigitPixels(18, 30, shift);
    for (int bar = 0; bar < kBarCount; ++bar) {
      for (std::size_t i = 0; i < upright[bar].size(); ++i) {
        EXPECT_EQ(slanted[bar][i].y, upright[bar][i].y);
      }
    }
  }
}

struct RoundingCase {
  double value;
  int expected;
};

void PrintTo(const RoundingCase& c, std::ostream* out) { *out << c.value << " -> " << c.expected; }

class HalfEvenRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(HalfEvenRounding, GivesTheNearestIntegerAndTheEvenOneOnATie) {
  EXPECT_EQ(RoundHalfEven(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HalfEvenRounding,
    ::testing::Values(RoundingCase{0.5, 0}, RoundingCase{1.5, 2}, RoundingCase{2.5, 2},
                      RoundingCase{3.5, 4}, RoundingCase{-0.5, 0}, RoundingCase{-1.5, -2},
                      RoundingCase{-2.5, -2}, RoundingCase{2.4999, 2}, RoundingCase{2.5001, 3},
                      RoundingCase{-2.5001, -3}, RoundingCase{7.0, 7},
                      RoundingCase{2147483646.5, 2147483646}, RoundingCase{-2147483647.5, INT_MIN},
                      RoundingCase{1e12, INT_MAX}, RoundingCase{-1e12, INT_MIN}));

}  // namespace
