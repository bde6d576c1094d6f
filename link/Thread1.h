#pragma once
// The reply worker: it collects a reply of the expected length, or finds too few
// bytes, and hands the outcome over to the user-interface thread.

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "protocol/typeCMD.h"

namespace orlenta {

class TComPort;

// Runs a handed-over routine on the user-interface thread. A queued signal carries the
// request, so that nothing built on the worker's side crosses over through Qt.
class THandOverBridge : public QObject {
  Q_OBJECT
 signals:
  void Requested();
};

// Sleeps until woken; each pass takes AnsLen bytes into its line's RxFrame and has the reply
// routine run on the user-interface thread, or the no-answer routine when too few
// bytes are waiting, and takes nothing more until the routine has returned.
class Th1 {
 public:
  using Routine = std::function<void()>;
  using ErrorReport = std::function<void(const QString&)>;

  // Created on the user-interface thread, asleep. The reply goes into rx_frame, which
  // is read only by the handed-over routine.
  Th1(TComPort& port, const TQuery& query, TFrame& rx_frame, Routine handle_reply, Routine no_answer,
      ErrorReport report_error);
  ~Th1();
  Th1(const Th1&) = delete;
  Th1& operator=(const Th1&) = delete;

  // Starts a pass when asleep and says so; does nothing while busy.
  bool Wake();
  // Drops a pass that was woken but has not begun; a begun pass runs to its end.
  void Park();
  bool Busy() const;
  // Busy on the worker's side: woken, taking its bytes, or its hand-over waiting to run.
  // Not while the handed-over routine runs on the user-interface thread: what that
  // thread does meanwhile (a modal box's event loop) cannot wait for its own routine.
  bool WorkingOnItsThread() const;
  // A pass has taken its bytes and its routine waits to run on the user-interface thread.
  bool HandOverPending() const;
  // How many bytes the last pass took into the frame; for its handed-over routine.
  std::uint8_t Taken() const;

 private:
  enum class State { Asleep, Woken, Busy };

  void Body();
  void HandOver(const Routine& routine);
  void RunHandedOver();

  TComPort& port_;
  const TQuery& query_;
  TFrame& rx_frame_;
  Routine handle_reply_;
  Routine no_answer_;
  ErrorReport report_error_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  State state_ = State::Asleep;
  const Routine* handed_over_ = nullptr;  // the routine waiting to run on the UI thread
  bool running_handed_over_ = false;      // that routine runs on the UI thread now
  std::uint8_t taken_ = 0;
  bool quit_ = false;

  THandOverBridge bridge_;
  std::thread thread_;
};

}  // namespace orlenta
