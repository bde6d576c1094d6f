/*
 * Turns SIGINT and SIGTERM into a flag that loops and waits look at when it suits them.
 */
#include "cli/Interrupt.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <csignal>

#include "link/FineTimer.h"

namespace orlenta::cli {
namespace {

std::atomic<bool> interrupted{false};

// The handler only sets the flag; anything more, such as printing, may not be legal inside a
// signal handler.
extern "C" void OnInterrupt(int) { interrupted = true; }

}  // namespace

void CatchInterrupt() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool Interrupted() { return interrupted; }

void WaitUnlessInterrupted(int ms) {
  if (ms <= 0 || Interrupted()) return;
  QEventLoop loop;
  // To the microsecond: Qt's own timers here count whole milliseconds, rounded up.
  TFineTimer end;
  end.SetWakeAhead(kPauseWakeAhead);
  QObject::connect(&end, &TFineTimer::timeout, &loop, &QEventLoop::quit);
  // A signal does not wake the event loop by itself, so this timer looks at the flag every 20 ms.
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
    if (Interrupted()) loop.quit();
  });
  end.start(ms);
  check.start(kInterruptCheckMs);
  loop.exec();
}

}  // namespace orlenta::cli
