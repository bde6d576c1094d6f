#pragma once
// Bytes the tool sends at another speed than the meters listen at are, to a real
// meter, framing errors and garbage that never add up to a request. The simulator
// drops them whole, before the frame finder, so that no half frame is left behind
// to spoil the next request sent at the right speed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <termios.h>

namespace orlenta::sim {

// Unset when bytes sent at `sent_at` reach meters listening at `own_baud`; an unknown
// speed (a real port, whose speed the simulator sets itself) counts as theirs.
// Otherwise the traffic log's note on the `count` bytes dropped, e.g.
// "5 bytes at 4800 Bd ignored: the meters listen at 9600 Bd".
std::optional<std::string> WrongSpeedNote(std::optional<speed_t> sent_at, std::uint32_t own_baud, std::size_t count);

}  // namespace orlenta::sim
