#include "device/Exchanger.h"

namespace orlenta {

void RequireAccepted(const TExchangeEnd& end) {
  if (end.Outcome == TOutcome::Accepted) return;
  if (end.Outcome == TOutcome::PortError) throw EExchangeFailed(end.Outcome, end.Detail);
  throw EExchangeFailed(end.Outcome, std::string(OutcomeText(end.Outcome)));
}

TBytes TExchanger::Exchange(TCmd command, const TBytes& payload) {
  TExchangeEnd end = TryExchange(command, payload);
  RequireAccepted(end);
  return std::move(end.Reply);
}

}  // namespace orlenta
