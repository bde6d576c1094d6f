#include "link/LineClaim.h"

namespace orlenta {

TLineClaim::TLineClaim(TDeviceLink& link)
    : link_(link),
      routes_(link.Routes()),
      sink_(link.Sink()),
      timeout_(link.Timer_Out.intervalAsDuration()),
      address_(link.Query().Adr) {
  link_.SetRoutes({});
  link_.SetOutcomeSink({});
}

TLineClaim::~TLineClaim() {
  link_.StopReception();
  link_.Timer_Out.setInterval(timeout_);
  link_.Query().Adr = address_;
  link_.SetOutcomeSink(std::move(sink_));
  link_.SetRoutes(std::move(routes_));
}

}  // namespace orlenta
