#include "device/Exchanger.h"

namespace orlenta {

namespace {

void RequireAccepted(TOutcome outcome, const std::string& detail) {
  if (outcome == TOutcome::Accepted) return;
  // The port's own words, and why a request was refused; the device's faults in the
  // tool's.
  if (outcome == TOutcome::PortError || outcome == TOutcome::QueueFull) throw EExchangeFailed(outcome, detail);
  throw EExchangeFailed(outcome, std::string(OutcomeText(outcome)));
}

}  // namespace

void RequireAccepted(const TExchangeEnd& end) { RequireAccepted(end.Outcome, end.Detail); }

void RequireAccepted(const TCompletion& end) { RequireAccepted(end.Outcome, end.Detail); }

TBytes TExchanger::Exchange(TCmd command, const TBytes& payload) {
  TExchangeEnd end = TryExchange(command, payload);
  RequireAccepted(end);
  return std::move(end.Reply);
}

}  // namespace orlenta
