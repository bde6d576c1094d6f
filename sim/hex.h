#pragma once
// Bytes as hexadecimal text, for the traffic log and the state line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/sim_types.h"

namespace orlenta::sim {

// "01 00 4A" with a separator, "01004A" without.
std::string Hex(std::span<const std::uint8_t> bytes, std::string_view separator = " ");

// Pairs of hex digits, upper or lower case, nothing else; nullopt otherwise.
std::optional<Bytes> ParseHex(std::string_view text);

}  // namespace orlenta::sim
