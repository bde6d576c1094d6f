#include "link/ManualClock.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <algorithm>
#include <thread>
#include <utility>

namespace orlenta {

TManualClock::TManualClock(TSteadyTime start) : start_(start), now_(start) {}

void TManualClock::SetAlarm(const void* owner, TSteadyTime at, Alarm ring) {
  // An alarm set for a time gone by rings at once, when time is next let pass.
  alarms_[owner] = TAlarm{std::max(at, now_), order_++, std::move(ring)};
}

void TManualClock::ClearAlarm(const void* owner) { alarms_.erase(owner); }

void TManualClock::WatchWork(const void* owner, std::function<bool()> busy) { work_[owner] = std::move(busy); }

void TManualClock::ForgetWork(const void* owner) { work_.erase(owner); }

bool TManualClock::WorkUnderWay() const {
  return std::any_of(work_.begin(), work_.end(), [](const auto& w) { return w.second(); });
}

void TManualClock::Settle() {
  QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
  // What one event does may post another, and a listener is told on the turn after a
  // turn's events: two turns in a row with nothing to do are the end of it.
  for (int quiet_turns = 0; quiet_turns < 2;) {
    if (loop && loop->processEvents(QEventLoop::AllEvents)) {
      quiet_turns = 0;
    } else if (WorkUnderWay()) {
      // The worker hands its pass over through the event loop: it is there soon.
      quiet_turns = 0;
      std::this_thread::yield();
    } else {
      ++quiet_turns;
    }
  }
}

std::optional<TSteadyTime> TManualClock::NextAlarm() const {
  std::optional<TSteadyTime> next;
  for (const auto& a : alarms_)
    if (!next || a.second.At < *next) next = a.second.At;
  return next;
}

bool TManualClock::RingNext(TSteadyTime until) {
  const auto next = std::min_element(alarms_.begin(), alarms_.end(), [](const auto& a, const auto& b) {
    return a.second.At != b.second.At ? a.second.At < b.second.At : a.second.Order < b.second.Order;
  });
  if (next == alarms_.end() || next->second.At > until) return false;
  now_ = next->second.At;
  // Taken out first: the ring may set its owner's alarm anew.
  const Alarm ring = std::move(next->second.Ring);
  alarms_.erase(next);
  ring();
  return true;
}

void TManualClock::AdvanceTo(TSteadyTime to) {
  Settle();
  while (RingNext(to)) Settle();
  now_ = std::max(now_, to);
  Settle();
}

bool TManualClock::RunUntil(const std::function<bool()>& done, std::chrono::nanoseconds limit) {
  const TSteadyTime until = now_ + std::chrono::duration_cast<TSteadyTime::duration>(limit);
  Settle();
  while (!done()) {
    if (!RingNext(until)) {
      now_ = std::max(now_, until);
      Settle();
      return done();
    }
    Settle();
  }
  return true;
}

}  // namespace orlenta
