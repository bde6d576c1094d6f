/*
 * Turns one seeded random stream into fault commands, gaps and delays. The drawing methods all
 * advance the same generator, so a seed repeats a run only when they are called in the same order
 * with the same bounds.
 */
#include "bench/fault_plan.h"

namespace orlenta::bench {

std::string_view FaultName(TFaultKind kind) {
  static constexpr std::string_view kNames[] = {"noreply",   "crc",     "short",       "extra",
                                                "otheraddr", "garbage", "delay-under", "delay-over"};
  // Indexed by the enumerator's value, so the names must keep the order of TFaultKind.
  return kNames[static_cast<std::size_t>(kind)];
}

TFaultPlan::TFaultPlan(std::uint32_t seed, int timeout_ms, int delay_margin_min_ms, int delay_margin_max_ms)
    : random_(seed),
      timeout_ms_(timeout_ms),
      margin_min_ms_(delay_margin_min_ms),
      margin_max_ms_(delay_margin_max_ms) {}

// Both bounds are included, and min must not exceed max.
int TFaultPlan::ExchangesBefore(int min, int max) { return std::uniform_int_distribution<int>(min, max)(random_); }

int TFaultPlan::DelayMs(int min, int max) { return std::uniform_int_distribution<int>(min, max)(random_); }

TFault TFaultPlan::Next() {
  const auto kind =
      static_cast<TFaultKind>(std::uniform_int_distribution<int>(0, static_cast<int>(TFaultKind::kCount) - 1)(random_));
  // A few bytes of damage: a reply is 10 or 12 bytes long.
  const int bytes = std::uniform_int_distribution<int>(1, 4)(random_);
  // Size and margin are drawn for every kind, used or not, so the kind does not decide which draws
  // are made.
  const int margin = DelayMs(margin_min_ms_, margin_max_ms_);
  std::string fault;
  switch (kind) {
    case TFaultKind::NoReply:
      fault = "noreply";
      break;
    case TFaultKind::Crc:
      fault = "crc";
      break;
    case TFaultKind::Short:
      fault = "short " + std::to_string(bytes);
      break;
    case TFaultKind::Extra:
      fault = "extra " + std::to_string(bytes);
      break;
    case TFaultKind::OtherAddress:
      fault = "otheraddr";
      break;
    case TFaultKind::Garbage:
      fault = "garbage " + std::to_string(bytes);
      break;
    case TFaultKind::DelayUnder:
      // With a time-out of 1000 ms and a margin of 40, this gives 960 and the case below 1040.
      fault = "delay " + std::to_string(timeout_ms_ - margin);
      break;
    case TFaultKind::DelayOver:
      fault = "delay " + std::to_string(timeout_ms_ + margin);
      break;
    case TFaultKind::kCount:
      break;
  }
  return {kind, "fault " + fault + " next 1"};
}

}  // namespace orlenta::bench
