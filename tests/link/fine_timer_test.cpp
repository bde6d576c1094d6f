// The fine timer: runs out once per start, never after a stop or for a wait that a
// restart replaced, even when its end had already come unseen by the loop, nor before its
// end when woken ahead; a zero wait runs out ahead of a repaint asked for before it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <vector>

#include "link/FineTimer.h"
#include "tests/support/run_until.h"

using namespace orlenta;
using namespace std::chrono_literals;
using orlenta::testing::RunUntil;

namespace {

struct Counted {
  TFineTimer timer;
  int fired = 0;
  Counted() {
    QObject::connect(&timer, &TFineTimer::timeout, [this] { ++fired; });
  }
};

// Lets the loop run for a while, for what must not happen.
void Spin(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(FineTimer, RunsOutOnceNotBeforeItsTime) {
  Counted c;
  QElapsedTimer clock;
  clock.start();
  c.timer.start(30);
  EXPECT_TRUE(c.timer.isActive());
  EXPECT_EQ(c.timer.interval(), 30);
  ASSERT_TRUE(RunUntil([&] { return c.fired > 0; }, 5000));
  EXPECT_GE(clock.nsecsElapsed(), 30'000'000);
  EXPECT_FALSE(c.timer.isActive());
  Spin(60);
  EXPECT_EQ(c.fired, 1);  // one start, one time-out
}

TEST(FineTimer, AZeroIntervalRunsOutAtTheNextTurnOfTheLoop) {
  Counted c;
  c.timer.setInterval(0);
  c.timer.start();
  EXPECT_EQ(c.fired, 0);
  ASSERT_TRUE(RunUntil([&] { return c.fired == 1; }, 5000));
}

// A wait that has already ended, in the system or as a posted event, unseen by the
// loop: a stop or a restart must still win.
TEST(FineTimer, AStopOrARestartWinsOverAnEndNotYetHandedOut) {
  for (const std::chrono::nanoseconds span : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(100us)}) {
    SCOPED_TRACE(span.count());
    Counted stopped;
    stopped.timer.StartFor(span);
    QThread::msleep(5);
    stopped.timer.stop();
    Counted restarted;
    restarted.timer.StartFor(span);
    QThread::msleep(5);
    restarted.timer.start(10'000);
    Spin(100);
    EXPECT_EQ(stopped.fired, 0);
    EXPECT_FALSE(stopped.timer.isActive());
    EXPECT_EQ(restarted.fired, 0);
    EXPECT_TRUE(restarted.timer.isActive());
    EXPECT_EQ(restarted.timer.interval(), 10'000);
  }
}

// The reply time-out is stopped long before its end by every reply; the timerfd is
// then left set, and its end, when it comes, must not count.
TEST(FineTimer, AWaitStoppedLongBeforeItsEndNeverRunsOutAndARestartKeepsItsOwnTime) {
  Counted stopped;
  stopped.timer.start(150);
  stopped.timer.stop();
  Counted restarted;
  restarted.timer.start(150);
  restarted.timer.stop();
  QElapsedTimer clock;
  clock.start();
  restarted.timer.start(300);
  Spin(200);
  EXPECT_EQ(stopped.fired, 0);
  EXPECT_FALSE(stopped.timer.isActive());
  EXPECT_EQ(restarted.fired, 0);  // not at the 150 ms of the start it replaced
  ASSERT_TRUE(RunUntil([&] { return restarted.fired > 0; }, 5000));
  EXPECT_GE(clock.nsecsElapsed(), 300'000'000);
  Spin(50);
  EXPECT_EQ(stopped.fired, 0);
  EXPECT_EQ(restarted.fired, 1);
}

// Woken ahead, the timer sleeps the rest on the spot: it still runs out once, not
// before its end, and the end of a start it replaced does not count.
TEST(FineTimer, AWaitWokenAheadRunsOutOnceNotBeforeItsEnd) {
  struct Case {
    int replaced_ms;  // a start the measured one replaces; 0 for none
    int ms;
  };
  // 30 ms is no more than twice the time ahead: woken at its end as without it.
  for (const Case& c : {Case{0, 60}, Case{0, 30}, Case{1000, 60}}) {
    SCOPED_TRACE(c.ms);
    Counted t;
    t.timer.SetWakeAhead(15ms);
    if (c.replaced_ms > 0) t.timer.start(c.replaced_ms);
    QElapsedTimer clock;
    clock.start();
    t.timer.start(c.ms);
    ASSERT_TRUE(RunUntil([&] { return t.fired > 0; }, 5000));
    EXPECT_GE(clock.nsecsElapsed(), c.ms * 1'000'000LL);
    EXPECT_LT(clock.elapsed(), 900);  // not at a far end of the replaced start
    Spin(40);
    EXPECT_EQ(t.fired, 1);
    EXPECT_FALSE(t.timer.isActive());
  }
}

TEST(FineTimer, AZeroWaitRunsOutBeforeALowPriorityEventPostedEarlier) {
  // A repaint is posted at low priority; the next request must not wait behind it.
  QObject receiver;
  std::vector<int> order;
  Counted c;
  QObject::connect(&c.timer, &TFineTimer::timeout, [&] { order.push_back(2); });
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User), Qt::LowEventPriority);
  struct Filter : QObject {
    std::vector<int>* order;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::User) order->push_back(1);
      return false;
    }
  } filter;
  filter.order = &order;
  receiver.installEventFilter(&filter);
  c.timer.start(0);
  ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }, 5000));
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(FineTimer, StartForLeavesTheIntervalAsItWas) {
  Counted c;
  c.timer.setInterval(1000ms);
  c.timer.StartFor(5ms);
  EXPECT_EQ(c.timer.intervalAsDuration(), 1000ms);
  ASSERT_TRUE(RunUntil([&] { return c.fired == 1; }, 5000));
}

}  // namespace
