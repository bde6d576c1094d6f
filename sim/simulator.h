#pragma once
// The simulated bus as a whole: the meters on it, the faults in force and the timing
// of the line. It takes bytes and the time they came and hands back the bytes due to
// go out, so it can be driven without any I/O at all.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/device.h"
#include "sim/fault_plan.h"
#include "sim/frame_finder.h"
#include "sim/line_timing.h"
#include "sim/reply_shaper.h"
#include "sim/sim_types.h"
#include "sim/traffic_log.h"

namespace orlenta::sim {

struct SimConfig {
  std::vector<std::uint16_t> addresses{0};
  LineTiming timing;
  std::vector<Fault> faults;
  std::uint32_t seed = 1;  // readings' noise and stray bytes
};

class Simulator {
 public:
  Simulator(const SimConfig& config, TimePoint start, TrafficLog log);

  void Receive(std::span<const std::uint8_t> bytes, TimePoint now);
  // Lets time pass with nothing received: a partial frame runs out.
  void Tick(TimePoint now);

  // The bytes whose time has come, in order; empty when none. first_due, when given,
  // gets the time the first of them was due.
  Bytes TakeDue(TimePoint now, TimePoint* first_due = nullptr);
  // When Tick or TakeDue next has something to do.
  std::optional<TimePoint> NextDeadline() const;

  // Set when a hang-up fault struck; the caller unplugs the line.
  std::optional<HangupOrder> TakeHangup();
  // The line is gone: what was half received or still to send is lost with it.
  void LineLost();

  std::vector<Device>& Devices() { return devices_; }
  // The meter answering to this address; with two on one address the first one
  // given answers and the other keeps quiet.
  Device* DeviceAt(std::uint16_t address);
  FaultPlan& Faults() { return faults_; }
  TrafficLog& Log() { return log_; }

  // Told of every well-formed frame heard on the line, whoever it is for, with the
  // time it came.
  using RequestHook = std::function<void(TimePoint at, std::span<const std::uint8_t> frame)>;
  void OnRequest(RequestHook hook) { on_request_ = std::move(hook); }

 private:
  void Process(const FrameScan& scan, TimePoint now);
  void Handle(const Bytes& frame, TimePoint now);

  std::vector<Device> devices_;
  FaultPlan faults_;
  FrameFinder finder_;
  ReplyShaper shaper_;
  TrafficLog log_;
  TimePoint start_;
  std::deque<Chunk> outgoing_;
  TimePoint line_free_{};
  std::optional<HangupOrder> hangup_;
  RequestHook on_request_;
};

}  // namespace orlenta::sim
