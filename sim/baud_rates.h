#pragma once
// The line speeds a serial port can be set to.

#include <cstdint>
#include <optional>
#include <string>
#include <termios.h>

namespace orlenta::sim {

bool IsStandardBaud(std::uint32_t baud);
std::optional<speed_t> SpeedOf(std::uint32_t baud);
// The other way round; unset for a termios speed outside the standard rates.
std::optional<std::uint32_t> BaudOf(speed_t speed);
std::string StandardBauds();

}  // namespace orlenta::sim
