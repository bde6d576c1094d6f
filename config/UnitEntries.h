#pragma once
// The unit selector of the "Параметры" page: the code sent and read is the position
// in this list + 1. The command-line tool takes a unit by the same names.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orlenta {

extern const std::array<const char*, 15> kUnitEntries;

// The code of an entry, by its exact name (UTF-8), or nothing.
std::optional<std::uint8_t> UnitCodeByName(std::string_view name);

}  // namespace orlenta
