/*
 * Carries floats to and from four bytes, highest first, as bit patterns: 1.0 is 0x3F800000, stored
 * as 3F 80 00 00.
 */
#include "link/float.h"

#include <bit>

namespace orlenta {

void FloatToBytes(std::uint8_t out[4], float x) {
  const auto w = std::bit_cast<std::uint32_t>(x);
  out[0] = static_cast<std::uint8_t>(w >> 24);
  out[1] = static_cast<std::uint8_t>(w >> 16);
  out[2] = static_cast<std::uint8_t>(w >> 8);
  out[3] = static_cast<std::uint8_t>(w);
}

double BytesToFloat(std::uint32_t w) { return static_cast<double>(std::bit_cast<float>(w)); }

std::uint32_t WireWord(const std::uint8_t bytes[4]) {
  // Widening before the shift keeps a top byte of 0x80 or more out of an int's sign bit.
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         std::uint32_t{bytes[3]};
}

}  // namespace orlenta
