#include "link/Thread1.h"

#include <exception>

#include "link/ComPort.h"

namespace orlenta {

Th1::Th1(TComPort& port, const TQuery& query, TFrame& rx_frame, Routine handle_reply, Routine no_answer,
         ErrorReport report_error)
    : port_(port),
      query_(query),
      rx_frame_(rx_frame),
      handle_reply_(std::move(handle_reply)),
      no_answer_(std::move(no_answer)),
      report_error_(std::move(report_error)) {
  QObject::connect(
      &bridge_, &THandOverBridge::Requested, &bridge_, [this] { RunHandedOver(); }, Qt::QueuedConnection);
  thread_ = std::thread([this] { Body(); });
}

Th1::~Th1() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

bool Th1::Wake() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Asleep) return false;
    state_ = State::Woken;
  }
  cv_.notify_all();
  return true;
}

void Th1::Park() {
  std::lock_guard lock(mutex_);
  if (state_ == State::Woken) state_ = State::Asleep;
}

bool Th1::Busy() const {
  std::lock_guard lock(mutex_);
  return state_ != State::Asleep;
}

bool Th1::WorkingOnItsThread() const {
  std::lock_guard lock(mutex_);
  return state_ != State::Asleep && !running_handed_over_;
}

std::uint8_t Th1::Taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

bool Th1::HandOverPending() const {
  std::lock_guard lock(mutex_);
  return handed_over_ != nullptr;
}

void Th1::Body() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return quit_ || state_ == State::Woken; });
      if (quit_) return;
      state_ = State::Busy;
    }
    const std::uint8_t n = query_.AnsLen;
    if (n > 0 && port_.BytesWaiting() >= n && port_.ReadBlock(rx_frame_.data(), n) == n) {
      {
        std::lock_guard lock(mutex_);
        taken_ = n;
      }
      HandOver(handle_reply_);
    } else {
      HandOver(no_answer_);
    }
  }
}

void Th1::HandOver(const Routine& routine) {
  // The worker then waits for the routine's return and for the next Wake in one sleep:
  // it stays busy until the routine has returned, so a Wake before that starts nothing,
  // and nothing needs to wake the thread only to have it sleep again.
  {
    std::lock_guard lock(mutex_);
    handed_over_ = &routine;
  }
  emit bridge_.Requested();
}

void Th1::RunHandedOver() {
  const Routine* routine = nullptr;
  {
    std::lock_guard lock(mutex_);
    routine = handed_over_;
    handed_over_ = nullptr;
    running_handed_over_ = true;
  }
  if (routine && *routine) {
    // An error in a reply step must neither end the worker nor reach Qt's event loop.
    try {
      (*routine)();
    } catch (const std::exception& e) {
      if (report_error_) report_error_(QString::fromStdString(e.what()));
    }
  }
  {
    // Busy ends here, before any other event of this thread: a Wake from now on starts
    // a new pass even if the worker has not got back to its wait yet.
    std::lock_guard lock(mutex_);
    running_handed_over_ = false;
    state_ = State::Asleep;
  }
}

}  // namespace orlenta
