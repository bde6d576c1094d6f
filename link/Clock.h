#pragma once
// The one clock of a line: what the link, the request queue, the cycles above it and a
// front end's line side read the time from and arm their timers on. The system's clock
// serves a real line; a test gives a clock of its own (link/ManualClock.h), on which
// time passes only when the test says so, so that a retry period of 10 s is over in
// microseconds and every run of a test sees the same order of events.

#include <chrono>
#include <cstdint>
#include <functional>

namespace orlenta {

using TSteadyTime = std::chrono::steady_clock::time_point;

class TClock {
 public:
  using Alarm = std::function<void()>;

  virtual ~TClock() = default;

  virtual TSteadyTime Now() const = 0;
  // Now in microseconds from the clock's origin, as the tap's events are stamped.
  std::int64_t NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Now().time_since_epoch()).count();
  }

  // The time of day that goes with Now, for what is shown or recorded with a date: the
  // system's, or on a test's clock as far on from its start as Now is.
  virtual std::chrono::system_clock::time_point WallNow() const = 0;
  // WallNow in milliseconds since 1970, as QDateTime takes it.
  std::int64_t WallMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(WallNow().time_since_epoch()).count();
  }

  // A clock that runs timers itself: a timer started on it is set as an alarm here,
  // rung when the clock's time reaches it. The system's clock does not: its timers are
  // the system's own (a timerfd), which end to the microsecond.
  virtual bool RunsTimers() const { return false; }
  // Sets the owner's alarm, replacing one it had; cleared, it never rings.
  virtual void SetAlarm(const void* /*owner*/, TSteadyTime /*at*/, Alarm /*ring*/) {}
  virtual void ClearAlarm(const void* /*owner*/) {}

  // Work of the owner's on a thread of its own (the reply worker) that a clock running
  // its timers waits for before it lets time pass: busy tells whether it is under way.
  virtual void WatchWork(const void* /*owner*/, std::function<bool()> /*busy*/) {}
  virtual void ForgetWork(const void* /*owner*/) {}
};

// The steady clock of the system. Stateless, so that any number of lines share it.
TClock& SystemClock();

}  // namespace orlenta
