#pragma once
// The line overview's polling on the window's own line: the line taken from the
// window's routes and boxes for as long as it lasts (a reply fills no field, a silent
// meter opens no box), the line cycle over the overview's meters on a request queue of
// the window's link, so that the traffic monitor and the counters see every exchange.
// Made when polling starts and gone when it stops; then the window's routes, reply
// time-out and device address are as they were. No widgets.

#include <chrono>
#include <cstdint>
#include <vector>

#include "device/LineCycle.h"
#include "link/DeviceLink.h"
#include "link/LineClaim.h"
#include "link/RequestQueue.h"

namespace orlenta {

class TLinePoll {
 public:
  // The cycle over these meters, with the line cycle's defaults for failures and
  // retries, the link's reply time-out and this pause after each value; it starts when
  // told (Cycle().Start()), once its listeners are connected.
  TLinePoll(TDeviceLink& link, const std::vector<std::uint16_t>& addresses, std::chrono::milliseconds pause);
  // The request on the line is given up.
  ~TLinePoll();
  TLinePoll(const TLinePoll&) = delete;
  TLinePoll& operator=(const TLinePoll&) = delete;

  TLineCycle& Cycle() { return cycle_; }

  // The cycle's options for a line whose reply time-out is this.
  static TLineCycle::TOptions Options(std::chrono::milliseconds timeout);

 private:
  TLineClaim claim_;
  TRequestQueue queue_;
  TLineCycle cycle_;
};

}  // namespace orlenta
