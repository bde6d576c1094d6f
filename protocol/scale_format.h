#pragma once
// The full scale as the "Параметры" page shows it.

#include <cstdint>
#include <string>

namespace orlenta {

// Fixed point with 3 - Dp digits after the point (none for a Dp above 3), the point
// written as ".", rounded to at most 8 significant digits.
std::string FormatScale(double value, std::uint8_t dp);

}  // namespace orlenta
