#pragma once
// The names of the device's unit codes as the readings rows label them, 1 to 16.

#include <array>
#include <cstdint>
#include <string>

namespace orlenta {

extern const std::array<const char*, 16> UnitNames;

// The label for a code, UTF-8; a code the table does not name shows as "?" and the code.
std::string UnitLabel(std::uint8_t unit);

}  // namespace orlenta
