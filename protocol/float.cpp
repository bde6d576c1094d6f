#include "protocol/float.h"

#include <bit>
#include <cfloat>
#include <cmath>

namespace orlenta {

void FloatToBytes(std::uint8_t out[4], float x) {
  const auto w = std::bit_cast<std::uint32_t>(x);
  out[0] = static_cast<std::uint8_t>(w >> 24);
  out[1] = static_cast<std::uint8_t>(w >> 16);
  out[2] = static_cast<std::uint8_t>(w >> 8);
  out[3] = static_cast<std::uint8_t>(w);
}

double BytesToFloat(std::uint32_t w) { return static_cast<double>(std::bit_cast<float>(w)); }

bool FitsSingle(double x) {
  // Half a unit in the last place above the largest float is a tie, and a tie rounds
  // to the even neighbour, which is infinity: everything below it rounds to FLT_MAX.
  constexpr double kFirstTooLarge = static_cast<double>(FLT_MAX) + 0x1p103;
  return std::fabs(x) < kFirstTooLarge;
}

std::uint32_t WireWord(const std::uint8_t bytes[4]) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         std::uint32_t{bytes[3]};
}

}  // namespace orlenta
