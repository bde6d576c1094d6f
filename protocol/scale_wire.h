#pragma once
// A full scale as typed ("173.2") turned into what WriteParamInfo carries: the number
// in its 4-byte wire form and the decimal-point code taken from where the point stands.

#include <array>
#include <cstdint>
#include <string_view>

namespace orlenta {

struct TScaleWire {
  std::array<std::uint8_t, 4> Bytes;
  // The point's position counted from 1, less 2; a text without a point counts as
  // having it after the fourth character. Kept in 8 bits as the device takes it.
  std::uint8_t Dp;
};

// Throws EConvertError for a text that is not a decimal number, or one beyond single
// precision, which has no wire form.
TScaleWire ScaleToWire(std::string_view text);

}  // namespace orlenta
