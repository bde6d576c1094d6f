#pragma once
// Pulling the simulated converter out and putting it back, as the control channel
// orders it. The I/O side implements it; the replies are control reply lines.

#include <optional>
#include <string>

#include "sim/sim_types.h"

namespace orlenta::sim {

class LinePlug {
 public:
  virtual ~LinePlug() = default;
  // back_after unset: stays out until Replug.
  virtual std::string Unplug(std::optional<Duration> back_after, TimePoint now) = 0;
  virtual std::string Replug(TimePoint now) = 0;
};

}  // namespace orlenta::sim
