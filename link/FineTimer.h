#pragma once
// A one-shot timer to the microsecond, for the waits the line depends on: the pause
// between polled values and the reply time-out. Qt's own timers count in whole
// milliseconds on Linux and end up to a millisecond late; this one runs on a timerfd
// watched by the event loop, so it ends within tens of microseconds of its time.
// Elsewhere it is a precise QTimer. It lives on the thread that made it.
//
// The calls are QTimer's, so that it stands where one stood; each start runs out once.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>

class QSocketNotifier;

namespace orlenta {

class TFineTimer : public QObject {
  Q_OBJECT

 public:
  explicit TFineTimer(QObject* parent = nullptr);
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

 signals:
  void timeout();

 private:
  void Expired();
  void Disarm();
  void RunOut(std::uint64_t start);

  std::chrono::milliseconds interval_{0};
  bool active_ = false;
  std::uint64_t starts_ = 0;  // counts the starts, so that a replaced one cannot run out
  int fd_ = -1;               // the timerfd; -1 where there is none and fallback_ runs instead
  bool armed_ = false;        // the timerfd is set and its expiry not yet read
  std::chrono::steady_clock::time_point armed_until_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer fallback_;
};

}  // namespace orlenta
