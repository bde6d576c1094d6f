#pragma once
// Runs the event loop until a condition holds; no widgets, so that tests of the
// parts without a window can wait for events too.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace orlenta::testing {

template <typename Pred>
bool RunUntil(Pred pred, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  while (!pred()) {
    if (deadline.hasExpired()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace orlenta::testing
