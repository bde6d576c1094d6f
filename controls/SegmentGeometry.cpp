#include "controls/SegmentGeometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace orlenta {
namespace {

constexpr int kDesignWidth = 22;
constexpr int kDesignHeight = 30;

// The bars are hexagons with bevelled ends; the point is a diamond whose six vertices
// repeat two, so that every segment is drawn the same way.
constexpr std::array<TSegmentPixels, kBarCount> kDesignVertices{{
    {{{3, 0}, {14, 0}, {15, 1}, {12, 4}, {5, 4}, {2, 1}}},           // brUp
    {{{1, 2}, {4, 5}, {4, 10}, {1, 13}, {0, 12}, {0, 3}}},           // brLeftUp
    {{{16, 2}, {17, 3}, {17, 12}, {16, 13}, {13, 10}, {13, 5}}},     // brRightUp
    {{{4, 12}, {13, 12}, {15, 14}, {13, 16}, {4, 16}, {2, 14}}},     // brMiddle
    {{{1, 15}, {4, 18}, {4, 24}, {1, 27}, {0, 26}, {0, 16}}},        // brLeftDown
    {{{16, 15}, {17, 16}, {17, 26}, {16, 27}, {13, 24}, {13, 18}}},  // brRightDown
    {{{5, 25}, {12, 25}, {15, 28}, {14, 29}, {3, 29}, {2, 28}}},     // brDown
    {{{19, 25}, {21, 27}, {21, 27}, {19, 29}, {19, 29}, {17, 27}}},  // brPoint
}};

}  // namespace

int RoundHalfEven(double value) {
  constexpr double kLowest = std::numeric_limits<int>::min();
  constexpr double kHighest = std::numeric_limits<int>::max();
  if (value <= kLowest) return std::numeric_limits<int>::min();
  if (value >= kHighest) return std::numeric_limits<int>::max();
  const double below = std::floor(value);
  const double fraction = value - below;
  double nearest = fraction < 0.5 ? below : below + 1.0;
  if (fraction == 0.5 && std::fmod(below, 2.0) == 0.0) nearest = below;
  return static_cast<int>(nearest);
}

TDigitPixels DigitPixels(int width, int height, int shift) {
  // Single precision on purpose: 81 / 30 as a float is a hair above 2.7, so on the
  // 81-pixel readings digits a vertex 15 units down lands on pixel 41, not on the even 40.
  // The difference is taken in 64 bits so that an extreme slant cannot overflow.
  const float kx = static_cast<float>(std::int64_t{width} - shift) / float{kDesignWidth};
  const float ky = static_cast<float>(height) / float{kDesignHeight};
  TDigitPixels pixels{};
  for (int bar = 0; bar < kBarCount; ++bar) {
    for (std::size_t i = 0; i < pixels[bar].size(); ++i) {
      const TPixel design = kDesignVertices[bar][i];
      // The top edge of the grid moves `shift` pixels right, its bottom edge stays.
      const double x = design.x * double{kx} - shift * (design.y / double{kDesignHeight} - 1.0);
      const double y = design.y * double{ky};
      pixels[bar][i] = {RoundHalfEven(x), RoundHalfEven(y)};
    }
  }
  return pixels;
}

}  // namespace orlenta
