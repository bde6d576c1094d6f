#pragma once
// A link on simulated meters in memory, on a test's clock: the simulator's core behind
// the link's port (simline/SimulatedLine.h), time passing only as the test lets it. A
// retry period of seconds passes in microseconds, and every run sees the same order of
// events. What only a real port shows stays with orlenta-sim on a pseudo-terminal
// (tests/support/sim_process.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/DeviceLink.h"
#include "link/ManualClock.h"
#include "simline/SimulatedLine.h"

namespace orlenta::testing {

class SimulatedLink {
 public:
  // The meters as orlenta-sim's command line gives them; the link is started.
  explicit SimulatedLink(const std::vector<std::string>& sim_args,
                         std::chrono::milliseconds reply_timeout = kReplyTimeout);
  ~SimulatedLink();
  SimulatedLink(const SimulatedLink&) = delete;
  SimulatedLink& operator=(const SimulatedLink&) = delete;

  TManualClock& Clock() { return clock_; }
  TQuery& Query() { return query_; }
  TDeviceLink& Link() { return link_; }
  TSimulatedLine& Line() { return *line_; }

  // A control line to the simulator; its reply line.
  std::string Command(const std::string& line) { return line_->Command(line); }
  // A field of the "state" line of the meter at this address, as a number.
  int Field(std::uint16_t address, const std::string& name);

  // Lets the clock run until done holds, or until `limit` has passed on it.
  bool RunUntil(const std::function<bool()>& done, std::chrono::nanoseconds limit = std::chrono::minutes(1)) {
    return clock_.RunUntil(done, limit);
  }
  void Advance(std::chrono::nanoseconds span) { clock_.Advance(span); }

 private:
  TManualClock clock_;
  TQuery query_;
  TDeviceLink link_;
  TSimulatedLine* line_;
};

}  // namespace orlenta::testing
