#pragma once
// --stamps: when each request came and when each reply byte went out, in nanoseconds
// on the monotonic clock that every program on the machine reads, so that a benchmark
// can put the simulator's times beside its own:
//   RX 1234567890123 01004001D1E0              a request frame, complete
//   TX 1234567901234 1234567899999 01          bytes written, when they were due
// Lines are gathered and written out in one go before the simulator waits again, so
// that writing them never holds up a byte that is due.

#include <span>
#include <string>

#include "sim/sim_types.h"

namespace orlenta::sim {

class StampLog {
 public:
  // Throws std::system_error when the file cannot be created.
  explicit StampLog(const std::string& path);
  ~StampLog();
  StampLog(const StampLog&) = delete;
  StampLog& operator=(const StampLog&) = delete;

  void Request(TimePoint at, std::span<const std::uint8_t> frame);
  void Sent(TimePoint at, TimePoint due, std::span<const std::uint8_t> bytes);
  void Flush();

 private:
  void Add(const char* kind, TimePoint at, const TimePoint* due, std::span<const std::uint8_t> bytes);

  int fd_ = -1;
  std::string pending_;
};

}  // namespace orlenta::sim
