#include "link/LineThread.h"

#include <QtGlobal>
#include <exception>
#include <future>
#include <utility>

namespace orlenta {

TLineEngine::TLineEngine(const QString& device, int baud, std::chrono::milliseconds timeout)
    : link_(query_, timeout), queue_(link_) {
  link_.ComPort.SetDevicePath(device);
  link_.ComPort.SetBaud(baud);
  link_.Start();
}

TLineThread::TLineThread(const QString& device, int baud, std::chrono::milliseconds timeout)
    : mailbox_(new TLineMailbox) {
  thread_.setObjectName(QStringLiteral("line ") + device);
  mailbox_->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, mailbox_, &QObject::deleteLater);
  QObject::connect(
      mailbox_, &TLineMailbox::Arrived, mailbox_, [this] { RunPosted(); }, Qt::QueuedConnection);
  thread_.start();
  // Made on the line's thread: the port, its timers and the worker's hand-over belong
  // to it, and the thread times its waits to the microsecond.
  try {
    RunStep([&] { engine_ = std::make_unique<TLineEngine>(device, baud, timeout); });
  } catch (...) {
    EndThread();
    throw;
  }
}

TLineThread::~TLineThread() {
  RunStep([this] { engine_.reset(); });
  EndThread();
}

void TLineThread::EndThread() {
  thread_.quit();
  thread_.wait();
  // QThread's wait is no join the thread sanitizer sees: the thread's last look at the
  // posted steps, made under the mutex, is ordered before what follows by taking it.
  const std::lock_guard lock(mutex_);
}

void TLineThread::Post(Task task) {
  PostStep([this, task = std::move(task)] {
    // Nobody waits for a posted task: what it throws is told, and the line goes on.
    try {
      task(*engine_);
    } catch (const std::exception& e) {
      qWarning("%s: %s", qPrintable(thread_.objectName()), e.what());
    }
  });
}

void TLineThread::Run(Task task) {
  RunStep([this, &task] { task(*engine_); });
}

void TLineThread::PostStep(Step step) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(step));
  }
  emit mailbox_->Arrived();
}

void TLineThread::RunStep(Step step) {
  std::promise<void> done;
  PostStep([&] {
    try {
      step();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

void TLineThread::RunPosted() {
  for (;;) {
    Step step;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return;
      step = std::move(posted_.front());
      posted_.pop_front();
    }
    step();
  }
}

}  // namespace orlenta
