#pragma once
// The data of the requests that write a setting, and the meter's text, built and read
// in one place: the "Параметры" page sends them, device/ writes them for profiles and
// the command line, the traffic monitor decodes them and the simulated meter takes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/frame.h"
#include "protocol/scale_wire.h"

namespace orlenta {

// WriteAddress: the new address, low byte first, as at the head of a frame.
TBytes AddressPayload(std::uint16_t address);

// WriteParamInfo: the parameter's number, the full scale's four wire bytes, the unit code
// and the decimal-point code.
TBytes ParamInfoPayload(std::uint8_t param, const TScaleWire& scale, std::uint8_t unit);

struct TParamInfoPayload {
  std::uint8_t Param;
  float Scale;
  std::uint8_t Unit;
  std::uint8_t Dp;
};
// What a WriteParamInfo request carries; nothing when its data are too short for it.
std::optional<TParamInfoPayload> ParamInfoOfPayload(const std::uint8_t* data, std::size_t len);

// WriteInfoText: the text's bytes in code page 1251, padded with spaces to the meter's
// kInfoTextLen and cut there.
std::string InfoTextPayload(std::string cp1251);

// The text of a ReadInfoText reply or a WriteInfoText request: its bytes as far as the
// first zero byte, which ends it as the page shows it.
std::string InfoTextOf(const std::uint8_t* data, std::size_t len);

}  // namespace orlenta
