#include "cli/Interrupt.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <csignal>

namespace orlenta::cli {
namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) { interrupted = true; }

// How often a wait looks whether it was interrupted.
constexpr int kInterruptCheckMs = 20;

}  // namespace

void CatchInterrupt() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool Interrupted() { return interrupted; }

void WaitUnlessInterrupted(int ms) {
  if (ms <= 0 || Interrupted()) return;
  QEventLoop loop;
  QTimer end;
  end.setSingleShot(true);
  end.setTimerType(Qt::PreciseTimer);
  QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
    if (Interrupted()) loop.quit();
  });
  end.start(ms);
  check.start(kInterruptCheckMs);
  loop.exec();
}

}  // namespace orlenta::cli
