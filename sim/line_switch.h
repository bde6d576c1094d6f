#pragma once
// Unplugging and replugging the line: on a hang-up order, at a set time, or when the
// control channel says so.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/line.h"
#include "sim/line_plug.h"
#include "sim/simulator.h"

namespace orlenta::sim {

// How long an unplugged line stays out, as the control reply and the log say it:
// " for 500 ms", or " until replug".
std::string UnplugSpan(std::optional<Duration> back_after);

class LineSwitch : public LinePlug {
 public:
  LineSwitch(Line& line, Simulator& sim) : line_(line), sim_(sim) {}

  std::string Unplug(std::optional<Duration> back_after, TimePoint now) override;
  std::string Replug(TimePoint now) override;

  // Plugs back in once the time set by Unplug has come.
  void Tick(TimePoint now);
  std::optional<TimePoint> Deadline() const { return replug_at_; }
  bool Plugged() const { return line_.Fd() >= 0; }
  // Changes with every unplug and replug: a descriptor number may be reused by the
  // next pseudo-terminal, so it cannot tell by itself that the line is a new one.
  std::uint64_t Generation() const { return generation_; }

 private:
  Line& line_;
  Simulator& sim_;
  std::optional<TimePoint> replug_at_;
  std::uint64_t generation_ = 0;
};

}  // namespace orlenta::sim
