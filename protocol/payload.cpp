#include "protocol/payload.h"

#include <algorithm>

#include "protocol/float.h"
#include "protocol/reply.h"

namespace orlenta {

TBytes AddressPayload(std::uint16_t address) {
  TBytes payload(2);
  PutAddress(payload.data(), address);
  return payload;
}

TBytes ParamInfoPayload(std::uint8_t param, const TScaleWire& scale, std::uint8_t unit) {
  // Written out whole: built by inserting into a one-byte vector, GCC 12 warns of an
  // out-of-bounds copy that cannot happen.
  return {param, scale.Bytes[0], scale.Bytes[1], scale.Bytes[2], scale.Bytes[3], unit, scale.Dp};
}

std::optional<TParamInfoPayload> ParamInfoOfPayload(const std::uint8_t* data, std::size_t len) {
  if (len < 7) return std::nullopt;
  return TParamInfoPayload{data[0], static_cast<float>(BytesToFloat(WireWord(data + 1))), data[5], data[6]};
}

std::string InfoTextPayload(std::string cp1251) {
  cp1251.resize(kInfoTextLen, ' ');
  return cp1251;
}

std::string InfoTextOf(const std::uint8_t* data, std::size_t len) {
  const std::uint8_t* end = std::find(data, data + len, std::uint8_t{0});
  return std::string(data, end);
}

}  // namespace orlenta
