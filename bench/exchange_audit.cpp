/*
 * Classifies how exchanges ended and audits two things as requests and ends are reported. The
 * order check works out from the ticked list what should follow the previous request and notes a
 * break when the actual one differs. The pairing check keeps a single open flag, so it expects one
 * exchange at a time.
 */
#include "bench/exchange_audit.h"

#include <algorithm>

#include "protocol/typeCMD.h"

namespace orlenta::bench {

TEndKind KindOf(const TExchangeEnd& end) {
  switch (end.Outcome) {
    case TOutcome::Accepted:
      return end.Extra.empty() ? TEndKind::Accepted : TEndKind::ExtraBytes;
    case TOutcome::ChecksumWrong:
      return TEndKind::Checksum;
    case TOutcome::NoAnswer:
      return end.Reply.empty() ? TEndKind::NoAnswer : TEndKind::Incomplete;
    case TOutcome::PortError:
    case TOutcome::Cancelled:  // completions only: never on the tap
    case TOutcome::QueueFull:
      return TEndKind::PortError;
  }
  return TEndKind::PortError;
}

std::string_view KindName(TEndKind kind) {
  static constexpr std::string_view kNames[] = {"accepted",   "no-answer",   "crc",
                                                "incomplete", "extra-bytes", "port-error"};
  return kNames[static_cast<std::size_t>(kind)];
}

TCycleOrder::TCycleOrder(std::vector<std::uint8_t> ticked) : ticked_(std::move(ticked)) {}

TCycleOrder::TStep TCycleOrder::After(TStep step) const {
  const auto at = std::find(ticked_.begin(), ticked_.end(), step.Param);
  if (at == ticked_.end()) return {0xFF, 0};  // follows nothing
  // With 1, 2, 3 ticked, the characteristics of 2 lead to those of 3, and both the characteristics
  // and the value of 3 lead to the value of 1.
  if (at + 1 != ticked_.end()) return {step.CmdNo, *(at + 1)};
  // After the last ticked parameter: from the characteristics on to the values, and
  // from the values round again.
  return {ReadValue, ticked_.front()};
}

std::string TCycleOrder::Name(TStep step) {
  return std::string(kCommands[std::min<std::size_t>(step.CmdNo, std::size(kCommands) - 1)].Name) + " " +
         std::to_string(step.Param);
}

void TCycleOrder::Request(std::uint8_t cmd_no, std::uint8_t param) {
  ++requests_;
  const TStep step{cmd_no, param};
  if (cmd_no == ReadValue) ++values_;
  if (!ticked_.empty() && step == TStep{ReadParamInfo, ticked_.front()}) {
    ++runs_;
    in_run_ = true;
  } else if (!in_run_ || step != After(last_)) {
    breaks_.push_back("request " + std::to_string(requests_) + ": " + Name(step) +
                      (in_run_ ? " after " + Name(last_) : " before the cycle began"));
  }
  // Taken over even after a break, so one skipped parameter counts once: values 1, 3, 1 within a
  // run give a single break.
  last_ = step;
}

void TExchangePairing::Request() {
  ++requests_;
  // The older request is counted as lost and the new one takes its place, so an end arriving later
  // closes the new one.
  if (open_) ++without_outcome_;
  open_ = true;
}

void TExchangePairing::End(const TExchangeEnd& end) {
  if (!end.Requested) {
    ++unrequested_;
    return;
  }
  if (!open_) {
    ++unmatched_;
    return;
  }
  open_ = false;
  ++ended_;
  ++kinds_[static_cast<std::size_t>(KindOf(end))];
}

void TExchangePairing::Finish() {
  if (open_) ++without_outcome_;
  // Cleared so that a second call counts nothing more.
  open_ = false;
}

}  // namespace orlenta::bench
