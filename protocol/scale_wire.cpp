/*
 * Parses the typed scale, refuses what single precision cannot hold, and packs the rest for the
 * wire.
 */
#include "protocol/scale_wire.h"

#include "protocol/convert.h"
#include "protocol/float.h"

namespace orlenta {

TScaleWire ScaleToWire(std::string_view text) {
  const double scale = StrToFloat(text);
  if (!FitsSingle(scale)) throw NotAFloat(text);
  TScaleWire wire{};
  FloatToBytes(wire.Bytes.data(), static_cast<float>(scale));
  const auto point = text.find('.');
  // "173.2" has its point at index 3, so pos is 4 and Dp 2; "173" gets 5 and 3.
  const int pos = point == std::string_view::npos ? 5 : static_cast<int>(point) + 1;
  wire.Dp = static_cast<std::uint8_t>(pos - 2);
  return wire;
}

}  // namespace orlenta
