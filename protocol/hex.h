#pragma once
// Bytes as hexadecimal text, as every log, monitor and command line shows and takes them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlenta {

// "01 00 4A" with a separator, "01004A" without.
std::string Hex(std::span<const std::uint8_t> bytes, std::string_view separator = " ");

// Pairs of hex digits, upper or lower case, nothing else; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

}  // namespace orlenta
