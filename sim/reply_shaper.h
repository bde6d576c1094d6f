#pragma once
// Turns a reply into what actually goes out on the line and when: the faults in force
// are applied to it and, when pacing, it is spread out at the speed of the wire.

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "sim/fault.h"
#include "sim/line_timing.h"
#include "sim/sim_types.h"

namespace orlenta::sim {

struct Chunk {
  TimePoint due;
  Bytes bytes;
};

struct HangupOrder {
  std::optional<Duration> back_after;  // unset: until told to replug
};

struct Transmission {
  std::vector<Chunk> chunks;  // in time order; empty when nothing goes out
  std::optional<HangupOrder> hangup;
};

class ReplyShaper {
 public:
  ReplyShaper(const LineTiming& timing, std::uint32_t seed);

  // request_seen: when the whole request had come in; line_free: the device cannot
  // start talking before its previous reply has gone out.
  Transmission Shape(Bytes reply, const std::vector<Fault>& faults, TimePoint request_seen,
                     std::size_t request_len, TimePoint line_free);

 private:
  Bytes Stray(std::uint32_t count);

  LineTiming timing_;
  std::minstd_rand stray_;
};

}  // namespace orlenta::sim
