#pragma once
// The line taken for exchanges of one's own (a search of the line, a profile) while
// the front end's routes stay where they are: as long as the claim lasts a reply runs
// no step and a failed exchange tells no sink, so that a silent address opens no box
// and a read fills no field. When it ends, the exchange that may still be on the line
// is abandoned, and the routes, the sink, the reply time-out and the query's device
// address are as they were.

#include <chrono>
#include <cstdint>

#include "link/DeviceLink.h"

namespace orlenta {

class TLineClaim {
 public:
  explicit TLineClaim(TDeviceLink& link);
  ~TLineClaim();
  TLineClaim(const TLineClaim&) = delete;
  TLineClaim& operator=(const TLineClaim&) = delete;

 private:
  TDeviceLink& link_;
  TReplyRoutes routes_;
  TDeviceLink::OutcomeSink sink_;
  std::chrono::milliseconds timeout_;
  std::uint16_t address_;
};

}  // namespace orlenta
