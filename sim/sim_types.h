#pragma once
// Words every part of the simulated device uses: byte strings and the clock.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace orlenta::sim {

using Bytes = std::vector<std::uint8_t>;

// Monotonic, so that a change of the wall clock cannot stall or flood the line.
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;

// Something a person typed (a command-line option or a control line) that makes no
// sense; the message says what and is shown to them as it is.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orlenta::sim
