#pragma once
// The faults the fault soak puts on the simulated meter, drawn at random from a seed:
// each one a line for orlenta-sim's control channel, hitting the next reply only.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace orlenta::bench {

enum class TFaultKind {
  NoReply,       // no reply at all
  Crc,           // the last CRC byte wrong
  Short,         // the last bytes missing
  Extra,         // stray bytes after the reply
  OtherAddress,  // the reply from another address, CRC correct
  Garbage,       // stray bytes before the reply
  DelayUnder,    // the reply starts just before the reply time-out
  DelayOver,     // ... and just after it
  kCount
};

// "noreply", "crc", "short", "extra", "otheraddr", "garbage", "delay-under", "delay-over".
std::string_view FaultName(TFaultKind kind);

struct TFault {
  TFaultKind Kind;
  std::string ControlLine;  // e.g. "fault delay 975 next 1"
};

class TFaultPlan {
 public:
  // The reply time-out the delays are placed around, and how far from it they may be.
  TFaultPlan(std::uint32_t seed, int timeout_ms, int delay_margin_min_ms, int delay_margin_max_ms);

  TFault Next();
  // How many exchanges to let go by before the next fault: between min and max.
  int ExchangesBefore(int min, int max);
  // A human's delay, in ms, between min and max.
  int DelayMs(int min, int max);

 private:
  std::mt19937 random_;
  int timeout_ms_, margin_min_ms_, margin_max_ms_;
};

}  // namespace orlenta::bench
