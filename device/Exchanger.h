#pragma once
// One exchange at a time with the meter at the current address, each run to its end
// before the next begins. The device's settings, a profile and a scan are written
// against this, so that the window and orlenta-cli run the very same requests.

#include <stdexcept>
#include <string>

#include "link/DeviceLink.h"
#include "link/Exchange.h"
#include "protocol/typeCMD.h"

namespace orlenta {

// An exchange that ended without a usable reply, in the tool's own words ("Прибор не
// отвечает", "Ошибка контрольной суммы !") or, for a port, the port's.
class EExchangeFailed : public std::runtime_error {
 public:
  EExchangeFailed(TOutcome outcome, const std::string& words) : std::runtime_error(words), outcome_(outcome) {}
  TOutcome Outcome() const { return outcome_; }

 private:
  TOutcome outcome_;
};

// Throws EExchangeFailed unless the exchange ended with an accepted reply.
void RequireAccepted(const TExchangeEnd& end);
void RequireAccepted(const TCompletion& end);

class TExchanger {
 public:
  virtual ~TExchanger() = default;

  // One request to the current address and how it ended: a silent or garbled device is
  // an outcome, not an error (a scan asks where nobody may be). Throws when the request
  // cannot go out at all (the port will not open).
  virtual TExchangeEnd TryExchange(TCmd command, const TBytes& payload = {}) = 0;

  // The same, for a reply the caller needs: the whole reply frame, or EExchangeFailed.
  TBytes Exchange(TCmd command, const TBytes& payload = {});
};

}  // namespace orlenta
