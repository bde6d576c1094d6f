#include "link/FineTimer.h"

#include <QSocketNotifier>
#include <QtGlobal>
#include <algorithm>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace orlenta {

void ExactTimedWaitsOnThisThread() {
#ifdef Q_OS_LINUX
  // The slack is the thread's own; 1 ns is the least the kernel takes.
  prctl(PR_SET_TIMERSLACK, 1UL);
#endif
}

TFineTimer::TFineTimer(TClock& clock, QObject* parent) : QObject(parent), clock_(clock) {
  if (clock_.RunsTimers()) return;
#ifdef Q_OS_LINUX
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
  if (fd_ >= 0) {
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TFineTimer::Expired);
  } else {
    fallback_.setSingleShot(true);
    fallback_.setTimerType(Qt::PreciseTimer);
    connect(&fallback_, &QTimer::timeout, this, &TFineTimer::Expired);
  }
}

TFineTimer::~TFineTimer() {
  if (clock_.RunsTimers()) clock_.ClearAlarm(this);
#ifdef Q_OS_LINUX
  if (fd_ >= 0) {
    delete notifier_;  // before its descriptor goes
    ::close(fd_);
  }
#endif
}

void TFineTimer::StartFor(std::chrono::nanoseconds span) {
  const std::uint64_t start = ++starts_;
  active_ = true;
  if (span.count() <= 0) {
    // No wait at all: it runs out as the next posted event, ahead of a repaint that
    // the same turn of the loop has asked for, so that a request that follows at once
    // leaves before the window redraws.
    Disarm();
    QMetaObject::invokeMethod(
        this, [this, start] { RunOut(start); }, Qt::QueuedConnection);
    return;
  }
  if (clock_.RunsTimers()) {
    clock_.SetAlarm(this, clock_.Now() + std::chrono::duration_cast<TSteadyTime::duration>(span),
                    [this, start] { RunOut(start); });
    return;
  }
#ifdef Q_OS_LINUX
  if (fd_ >= 0) {
    armed_until_ = std::chrono::steady_clock::now() + span;
    if (wake_ahead_.count() > 0 && span > 2 * wake_ahead_) span -= wake_ahead_;
    const std::int64_t ns = span.count();
    itimerspec wait{};
    wait.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    wait.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    // Setting it anew also clears an expiry not yet read, so that a restart is never
    // followed by the end of the wait it replaced.
    timerfd_settime(fd_, 0, &wait, nullptr);
    armed_ = true;
    return;
  }
#endif
  fallback_.start(std::chrono::ceil<std::chrono::milliseconds>(span));
}

void TFineTimer::stop() {
  active_ = false;
#ifdef Q_OS_LINUX
  // A wait stopped long before its end is left set, to run out unheeded: the reply
  // time-out is stopped by every reply and started again by the next request, which
  // sets the timerfd anew anyway. The call to clear it is saved on every exchange; once
  // traffic stops, it costs one turn of the loop when the wait would have ended.
  constexpr std::chrono::milliseconds kLongBeforeTheEnd{100};
  if (fd_ >= 0 && armed_ && armed_until_ - std::chrono::steady_clock::now() > kLongBeforeTheEnd) return;
#endif
  Disarm();
}

void TFineTimer::Disarm() {
  if (clock_.RunsTimers()) {
    clock_.ClearAlarm(this);
    return;
  }
#ifdef Q_OS_LINUX
  if (fd_ >= 0) {
    // A wait that has run out and been read needs no call: the pause's own stop, at
    // the start of every tick, then costs nothing.
    if (!armed_) return;
    const itimerspec disarm{};
    timerfd_settime(fd_, 0, &disarm, nullptr);
    armed_ = false;
    return;
  }
#endif
  fallback_.stop();
}

void TFineTimer::Expired() {
#ifdef Q_OS_LINUX
  if (fd_ >= 0) {
    // The loop may have seen it ready before a stop or a restart cleared it: then there
    // is nothing to read and nothing has run out.
    std::uint64_t expiries = 0;
    if (::read(fd_, &expiries, sizeof expiries) != static_cast<ssize_t>(sizeof expiries) || expiries == 0) return;
    armed_ = false;
    // Woken ahead: the rest is slept here. Never longer than the time ahead, whatever
    // the clock says, and only for a wait that is still to run out.
    if (active_ && wake_ahead_.count() > 0) {
      const auto now = std::chrono::steady_clock::now();
      std::this_thread::sleep_until(std::min(armed_until_, now + wake_ahead_));
    }
  }
#endif
  RunOut(starts_);
}

void TFineTimer::RunOut(std::uint64_t start) {
  // Only the latest start runs out, and only while it has not been stopped.
  if (!active_ || start != starts_) return;
  active_ = false;
  emit timeout();
}

}  // namespace orlenta
