#pragma once
// One line on a thread of its own, for a front end that serves several lines: the
// line's query, link and request queue are made, used and destroyed on that thread,
// so that one line's waits (the rest of a reply, the end of a pause, a silent meter's
// time-out) never hold up another line or the front end's own thread. Work reaches
// the line through Post and Run, which hand it over under a mutex of their own.

#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "link/Clock.h"
#include "link/DeviceLink.h"
#include "link/RequestQueue.h"
#include "link/Transport.h"

namespace orlenta {

// What a line is made of.
struct TLineSetup {
  QString Device;
  int Baud = 9600;
  std::chrono::milliseconds Timeout = kReplyTimeout;
  // The line's clock; the system's when none. A clock that runs its timers (a test's)
  // serves one thread: the line is then made on the thread that makes the TLineThread,
  // and what is posted to it runs when that thread's event loop next turns.
  TClock* Clock = nullptr;
  // Makes what carries the line's bytes, on the line's thread; a serial port when empty.
  std::function<std::unique_ptr<TTransport>(TClock&)> MakeTransport;
};

// Everything one line's exchanges need, made together and gone together.
class TLineEngine {
 public:
  // The device is opened at the first request.
  TLineEngine(const QString& device, int baud, std::chrono::milliseconds timeout = kReplyTimeout)
      : TLineEngine(TLineSetup{device, baud, timeout, nullptr, {}}) {}
  explicit TLineEngine(const TLineSetup& setup);
  TLineEngine(const TLineEngine&) = delete;
  TLineEngine& operator=(const TLineEngine&) = delete;

  TDeviceLink& Link() { return link_; }
  TRequestQueue& Queue() { return queue_; }

 private:
  TQuery query_;
  TDeviceLink link_;
  TRequestQueue queue_;
};

// Wakes the line's thread for what was posted; carries nothing itself.
class TLineMailbox : public QObject {
  Q_OBJECT
 signals:
  void Arrived();
};

class TLineThread {
 public:
  using Task = std::function<void(TLineEngine&)>;

  // Starts the thread and makes the line's engine on it.
  TLineThread(const QString& device, int baud, std::chrono::milliseconds timeout = kReplyTimeout)
      : TLineThread(TLineSetup{device, baud, timeout, nullptr, {}}) {}
  explicit TLineThread(const TLineSetup& setup);
  // What was posted runs first; then the engine is destroyed on its thread, which ends.
  ~TLineThread();
  TLineThread(const TLineThread&) = delete;
  TLineThread& operator=(const TLineThread&) = delete;

  // Runs the task on the line's thread, after those posted before; returns at once.
  // What it throws is written to standard error.
  void Post(Task task);
  // The same, and waits for its end; what it throws is thrown here. Never from the
  // line's own thread.
  void Run(Task task);

  QThread& Thread() { return thread_; }

 private:
  using Step = std::function<void()>;

  void PostStep(Step step);
  void RunStep(Step step);
  void RunPosted();
  void EndThread();

  // On a test's clock the line stays on the thread that made it (TLineSetup::Clock).
  bool own_thread_;
  QThread thread_;
  TLineMailbox* mailbox_;
  std::unique_ptr<TLineEngine> engine_;
  std::mutex mutex_;
  std::deque<Step> posted_;
};

}  // namespace orlenta
