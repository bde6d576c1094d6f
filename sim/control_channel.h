#pragma once
// The control channel: one typed line in, one reply line out, starting "ok" or
// "error". The syntax is in sim/README.md.

#include <map>
#include <string>
#include <string_view>

#include "sim/line_plug.h"
#include "sim/simulator.h"

namespace orlenta::sim {

// The fields of a reply to "state" ("ok address=5 serial=1234 ..."), field -> value.
// Throws std::runtime_error when the reply is not "ok" or a word of it is no field.
std::map<std::string, std::string> StateFields(const std::string& reply);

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
