/*
 * Turns traffic and remarks into single lines stamped with the time since start_, and leaves it to
 * the sink where they go.
 */
#include "sim/traffic_log.h"

#include <chrono>
#include <cstdio>

#include "protocol/hex.h"

namespace orlenta::sim {

std::string TrafficLog::Stamp(TimePoint at) const {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count();
  char buf[32];
  // The fraction is padded to six digits: 12045678 microseconds become 12.045678, which would read
  // 12.45678 without the zero.
  std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(us / 1'000'000),
                static_cast<long long>(us % 1'000'000));
  return buf;
}

void TrafficLog::Traffic(TimePoint at, std::string_view direction, std::span<const std::uint8_t> bytes,
                       std::string_view note) {
  if (!sink_) return;
  std::string line = Stamp(at) + " " + std::string(direction) + " " + Hex(bytes);
  if (!note.empty()) line += " | " + std::string(note);
  sink_(line);
}

void TrafficLog::Note(TimePoint at, std::string_view text) {
  if (!sink_) return;
  sink_(Stamp(at) + " -- " + std::string(text));
}

}  // namespace orlenta::sim
