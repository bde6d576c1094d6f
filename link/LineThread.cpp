#include "link/LineThread.h"

#include <QtGlobal>
#include <exception>
#include <future>
#include <utility>

namespace orlenta {

TLineEngine::TLineEngine(const TLineSetup& setup)
    : link_(query_, setup.Clock ? *setup.Clock : SystemClock(), setup.Timeout), queue_(link_) {
  if (setup.MakeTransport) link_.ComPort.UseTransport(setup.MakeTransport(link_.Clock()));
  link_.ComPort.SetDevicePath(setup.Device);
  link_.ComPort.SetBaud(setup.Baud);
  link_.Start();
}

TLineThread::TLineThread(const TLineSetup& setup)
    : own_thread_(!(setup.Clock && setup.Clock->RunsTimers())), mailbox_(new TLineMailbox) {
  thread_.setObjectName(QStringLiteral("line ") + setup.Device);
  if (own_thread_) {
    mailbox_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, mailbox_, &QObject::deleteLater);
  }
  QObject::connect(
      mailbox_, &TLineMailbox::Arrived, mailbox_, [this] { RunPosted(); }, Qt::QueuedConnection);
  if (own_thread_) thread_.start();
  // Made on the line's thread: the port, its timers and the worker's hand-over belong
  // to it, and the thread times its waits to the microsecond.
  try {
    RunStep([&] { engine_ = std::make_unique<TLineEngine>(setup); });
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
  if (!own_thread_) {
    delete mailbox_;
    mailbox_ = nullptr;
    return;
  }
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
  if (!own_thread_) {
    // The line is this thread's: what was posted before runs first, as on a thread of
    // its own.
    RunPosted();
    step();
    return;
  }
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
