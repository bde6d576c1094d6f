#pragma once
// What a meter answers to a request addressed to it, and what the request changes.

#include <cstdint>
#include <optional>
#include <span>

#include "sim/device.h"
#include "sim/sim_types.h"

namespace orlenta::sim {

// The acknowledgement byte of every write; the tool does not look at it.
inline constexpr std::uint8_t kWriteAck = 0x00;

// request is a well-formed frame (known code, right length and CRC) for this device.
// The whole reply frame, or nothing when the meter stays silent: it does so for a
// parameter number it does not have, and then changes nothing.
// The reply always carries the address the request was sent to, so the reply to
// WriteAddress still comes from the old address; the new one holds from the next
// request on.
std::optional<Bytes> Answer(Device& device, std::span<const std::uint8_t> request, double elapsed_s);

}  // namespace orlenta::sim
