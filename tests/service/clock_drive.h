#pragma once
// Time on a test's clock while the code under test waits in an event loop of its own:
// a service dialog runs each exchange to its end in a nested loop (device/LinkExchanger.h),
// a scan runs whole under one click of "Начать", and the test, whose step made that
// click, cannot let time pass until it returns. While a drive lasts, each time that
// loop comes round, whatever it has to do is done and the clock goes on to its next
// alarm, and rings every alarm of that time: a line runs as on the system's clock, but
// with no wait and in the same order on every run. Nothing happens between the alarms
// that the loop would not have done anyway; time only moves on when nothing else is
// left to do, as it does under TManualClock::RunUntil.
//
// Made for the span of such a call only (a step's click), never while the test itself
// lets time pass. A drive that has let `limit` pass on the clock lets no more pass, and
// fails the test: a loop that waits that long is waiting for something that never comes
// (the test then waits with it, until ctest's time-out).

#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <optional>

#include "link/ManualClock.h"

namespace orlenta::testing {

class ClockDrive {
 public:
  explicit ClockDrive(TManualClock& clock, std::chrono::nanoseconds limit = std::chrono::minutes(10))
      : clock_(clock), until_(clock.Now() + std::chrono::duration_cast<TSteadyTime::duration>(limit)) {
    // Of no time at all: it comes round every time the loop does.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
    timer_.start();
  }
  ClockDrive(const ClockDrive&) = delete;
  ClockDrive& operator=(const ClockDrive&) = delete;

 private:
  void Step() {
    // Stopped meanwhile, so that the loops Settle runs are quiet when their work is done.
    timer_.stop();
    clock_.Settle();
    const std::optional<TSteadyTime> next = clock_.NextAlarm();
    if (next && *next > until_) {
      if (!failed_) ADD_FAILURE() << "the clock was driven to its limit and the loop still waits";
      failed_ = true;
    } else if (next) {
      clock_.AdvanceTo(*next);
    }
    timer_.start();
  }

  TManualClock& clock_;
  TSteadyTime until_;
  bool failed_ = false;
  QTimer timer_;
};

}  // namespace orlenta::testing
