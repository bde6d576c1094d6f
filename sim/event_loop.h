#pragma once
// The one thread of the running simulator: waits on the line, the control input and
// the stop signals, and keeps the simulator's clock-driven work on time.

#include <cstdint>
#include <optional>
#include <span>

#include "sim/control_channel.h"
#include "sim/control_input.h"
#include "sim/line.h"
#include "sim/line_switch.h"
#include "sim/signal_watch.h"
#include "sim/simulator.h"
#include "sim/stamp_log.h"

namespace orlenta::sim {

struct LoopParts {
  Simulator& sim;
  Line& line;
  LineSwitch& line_switch;
  ControlChannel& control;
  ControlInput& input;
  SignalWatch& signals;
  std::uint32_t baud;  // the meters' own speed: bytes sent at another are noise to them
  StampLog* stamps;    // --stamps, or null
};

class EventLoop {
 public:
  explicit EventLoop(const LoopParts& parts) : p_(parts) {}

  // Returns the exit code once a stop signal comes. Throws std::system_error if it
  // cannot wait any more.
  int Run();

 private:
  std::optional<TimePoint> Deadline() const;
  void ReceiveFromLine(short revents, TimePoint now);
  bool SentAtOwnSpeed(std::span<const std::uint8_t> bytes, TimePoint now);
  void SendToLine(const Bytes& bytes, TimePoint now, TimePoint due);
  void ClientGone(TimePoint now);
  void CheckClientBack(TimePoint now);
  void HandleControl(TimePoint now);

  LoopParts p_;
  // A pseudo-terminal nobody has open reports a hang-up on every poll; while the tool
  // has its port closed the line is looked at now and then instead of spinning.
  std::optional<TimePoint> client_check_at_;
  std::uint64_t line_generation_ = 0;
};

}  // namespace orlenta::sim
