#pragma once
// A one-shot timer to the microsecond, for the waits the line depends on: the pause
// between polled values and the reply time-out. Qt's own timers count in whole
// milliseconds on Linux and end up to a millisecond late; this one runs on a timerfd
// watched by the event loop, so it ends within tens of microseconds of its time.
// Elsewhere it is a precise QTimer. On a clock that runs its timers (a test's), it is
// an alarm on that clock instead. It lives on the thread that made it.
//
// The calls are QTimer's, so that it stands where one stood; each start runs out once.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>

#include "link/Clock.h"

class QSocketNotifier;

namespace orlenta {

// Timed waits of the calling thread (a poll's time-out, a sleep) end when they are due,
// not up to the system's default slack later (50 µs on Linux, where the kernel may
// gather wake-ups that are close together). For the thread that times the line. Does
// nothing elsewhere.
void ExactTimedWaitsOnThisThread();

// For the pause between polled values: woken this much ahead, the request goes out at
// the pause's end rather than when the event loop, woken at it, gets round to it.
inline constexpr std::chrono::microseconds kPauseWakeAhead{200};

class TFineTimer : public QObject {
  Q_OBJECT

 public:
  explicit TFineTimer(QObject* parent = nullptr) : TFineTimer(SystemClock(), parent) {}
  explicit TFineTimer(TClock& clock, QObject* parent = nullptr);
  ~TFineTimer() override;

  void setInterval(int ms) { interval_ = std::chrono::milliseconds(ms); }
  void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }
  int interval() const { return static_cast<int>(interval_.count()); }
  std::chrono::milliseconds intervalAsDuration() const { return interval_; }

  // From now, for the interval; a running timer starts over.
  void start() { StartFor(interval_); }
  void start(int ms) {
    setInterval(ms);
    start();
  }
  // From now, for the given span, the interval left as it is.
  void StartFor(std::chrono::nanoseconds span);
  void stop();
  bool isActive() const { return active_; }

  // Wakes this long before the end and sleeps the rest on the spot, so that the end is
  // kept as closely as the system's sleep keeps it, not as late as the event loop's
  // wake-up and dispatch make it. The thread is held up to this long every time the
  // timer runs out; a wait no more than twice as long is not woken ahead. Zero, the
  // default, never holds the thread.
  void SetWakeAhead(std::chrono::microseconds ahead) { wake_ahead_ = ahead; }

 signals:
  void timeout();

 private:
  void Expired();
  void Disarm();
  void RunOut(std::uint64_t start);

  TClock& clock_;
  std::chrono::milliseconds interval_{0};
  bool active_ = false;
  std::uint64_t starts_ = 0;  // counts the starts, so that a replaced one cannot run out
  int fd_ = -1;               // the timerfd; -1 where there is none and fallback_ runs instead
  bool armed_ = false;        // the timerfd is set and its expiry not yet read
  // The end of the latest start.
  TSteadyTime armed_until_;
  std::chrono::microseconds wake_ahead_{0};
  QSocketNotifier* notifier_ = nullptr;
  QTimer fallback_;
};

}  // namespace orlenta
