#pragma once
// The --verbose log of what crossed the line, one line per event:
//   12.345678 RX 01 00 4A A1 F7 | ReadAddress to 1
// Time is in seconds since the simulator started.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "sim/sim_types.h"

namespace orlenta::sim {

class TrafficLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Without a sink nothing is formatted at all.
  TrafficLog(Sink sink, TimePoint start) : sink_(std::move(sink)), start_(start) {}

  bool On() const { return static_cast<bool>(sink_); }
  void Traffic(TimePoint at, std::string_view direction, std::span<const std::uint8_t> bytes, std::string_view note);
  void Note(TimePoint at, std::string_view text);

 private:
  std::string Stamp(TimePoint at) const;

  Sink sink_;
  TimePoint start_;
};

}  // namespace orlenta::sim
