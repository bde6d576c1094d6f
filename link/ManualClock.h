#pragma once
// A clock on which time passes only when told: for tests of a line on the in-memory
// transport. Timers started on it ring as it is moved on, in the order of their times,
// with everything the event loop of its thread has to do done before the next one and
// before time moves on; work watched on another thread (the reply worker) is waited
// for the same way. A test then drives minutes of a line in milliseconds, and each run
// of it sees the same order of events. It never sleeps.
//
// It serves the thread it is used on: its alarms and watches are set and rung there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "link/Clock.h"

namespace orlenta {

class TManualClock final : public TClock {
 public:
  // The start is far from zero, so that a time taken as "long ago" stays positive.
  explicit TManualClock(TSteadyTime start = TSteadyTime(std::chrono::hours(24)));

  TSteadyTime Now() const override { return now_; }
  // The system's time of day when the clock was made, and on from there with Now.
  std::chrono::system_clock::time_point WallNow() const override {
    return wall_start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(now_ - start_);
  }
  bool RunsTimers() const override { return true; }
  void SetAlarm(const void* owner, TSteadyTime at, Alarm ring) override;
  void ClearAlarm(const void* owner) override;
  void WatchWork(const void* owner, std::function<bool()> busy) override;
  void ForgetWork(const void* owner) override;

  // Runs what the event loop has to do and waits for the watched work, until neither
  // has anything left; time stands still meanwhile.
  void Settle();
  // Lets time pass to `to`, ringing each alarm due by then at its own time.
  void AdvanceTo(TSteadyTime to);
  void Advance(std::chrono::nanoseconds span) { AdvanceTo(now_ + span); }
  // Lets time pass, alarm by alarm, until done holds or `limit` has passed on this
  // clock; returns whether done holds.
  bool RunUntil(const std::function<bool()>& done, std::chrono::nanoseconds limit);

  // Whether an alarm is set; for a test that checks nothing is left to ring.
  bool AlarmSet() const { return !alarms_.empty(); }
  // The time of the earliest alarm set, if any: for a test that lets time pass from
  // alarm to alarm while the code under test waits in an event loop of its own.
  std::optional<TSteadyTime> NextAlarm() const;

 private:
  struct TAlarm {
    TSteadyTime At;
    std::uint64_t Order;  // alarms of one time ring in the order they were set
    Alarm Ring;
  };

  bool WorkUnderWay() const;
  // Rings the earliest alarm due by `until` and says whether there was one.
  bool RingNext(TSteadyTime until);

  TSteadyTime start_;
  TSteadyTime now_;
  std::chrono::system_clock::time_point wall_start_ = std::chrono::system_clock::now();
  std::uint64_t order_ = 0;
  std::map<const void*, TAlarm> alarms_;
  std::map<const void*, std::function<bool()>> work_;
};

}  // namespace orlenta
