#pragma once
// Where the segments of a digit fall in pixels. The segments are drawn once on a design
// grid 22 units wide and 30 high; a control of any size scales that grid and may slant it.

#include <array>

#include "controls/Bars.h"

namespace orlenta {

struct TPixel {
  int x = 0;
  int y = 0;
  friend bool operator==(const TPixel&, const TPixel&) = default;
};

using TSegmentPixels = std::array<TPixel, 6>;
using TDigitPixels = std::array<TSegmentPixels, kBarCount>;  // indexed by TBar

// The six polygon vertices of every segment, relative to the top left corner of a
// control `width` × `height` pixels whose top edge leans `shift` pixels to the right.
// Coordinates beyond the range of int are held at its ends.
TDigitPixels DigitPixels(int width, int height, int shift);

// The same for one segment.
inline TSegmentPixels SegmentPixels(TBar bar, int width, int height, int shift) {
  return DigitPixels(width, height, shift)[bar];
}

// The nearest integer, an exact half going to the even neighbour whatever the floating-
// point rounding mode; held within the range of int.
int RoundHalfEven(double value);

}  // namespace orlenta
