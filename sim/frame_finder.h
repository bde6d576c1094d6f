#pragma once
// Cuts the byte stream of the line into request frames the way a listening device
// has to: the code in byte 2 tells the length, the CRC tells whether it is a frame at
// all. On a shared bus it sees every frame, for any address; whose it is, is decided
// later.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "sim/sim_types.h"

namespace orlenta::sim {

struct FrameScan {
  std::vector<Bytes> frames;  // well-formed, in the order they came
  Bytes dropped;              // bytes that belonged to no frame
};

class FrameFinder {
 public:
  explicit FrameFinder(Duration gap);

  // Bytes as they came off the line at `now`.
  FrameScan Feed(std::span<const std::uint8_t> bytes, TimePoint now);

  // Once the line has been quiet for the gap, what is left can never grow into the
  // frame it started: a frame hidden behind it is still taken, the rest dropped.
  FrameScan Tick(TimePoint now);

  // When Tick next has something to do.
  std::optional<TimePoint> Deadline() const;

  // Forgets a partial frame, as when the line goes away.
  void Reset();

  std::size_t Pending() const { return pending_.size(); }

 private:
  // Takes every frame it can from the front of pending_. After silence a head that
  // waits for more bytes is given up on too.
  void Extract(bool line_quiet, FrameScan& scan);

  Duration gap_;
  Bytes pending_;
  TimePoint last_byte_{};
};

}  // namespace orlenta::sim
