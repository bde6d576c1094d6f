#pragma once
// The control channel: one typed line in, one reply line out, starting "ok" or
// "error". The syntax is in sim/README.md.

#include <string>
#include <string_view>

#include "sim/line_plug.h"
#include "sim/simulator.h"

namespace orlenta::sim {

class ControlChannel {
 public:
  ControlChannel(Simulator& sim, LinePlug& plug) : sim_(sim), plug_(plug) {}

  // Empty for a blank line or a "#" comment, which get no reply.
  std::string Handle(std::string_view line, TimePoint now);

 private:
  Simulator& sim_;
  LinePlug& plug_;
};

}  // namespace orlenta::sim
