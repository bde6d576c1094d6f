#pragma once
// How long things take on the simulated wire.

#include <chrono>
#include <cstddef>

#include "protocol/wire_time.h"
#include "sim/sim_types.h"

namespace orlenta::sim {

// A pseudo-terminal delivers bytes with no timing of their own and the simulator may
// be scheduled late, so a gap shorter than this would cut frames apart by accident.
inline constexpr Duration kMinimumGap = std::chrono::milliseconds(10);

struct LineTiming {
  int baud = 9600;
  bool pace = false;  // emulate the wire's speed instead of answering at once
  Duration turnaround = std::chrono::milliseconds(2);
  double gap_chars = 3.5;  // silence that ends a frame

  Duration CharTime() const;
  Duration WireTime(std::size_t chars) const;
  Duration Gap() const;
};

}  // namespace orlenta::sim
