// Two lines in one process, each on a thread of its own with its own simulated meters:
// both poll side by side with every value right, a line of silent meters holds up
// neither the other line nor the thread that made them, and a line goes away cleanly.
// Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/LineCycle.h"
#include "link/LineThread.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"

using namespace orlenta;
using namespace std::chrono_literals;
using orlenta::testing::RunUntil;

namespace {

// What a line's cycle told, gathered on its thread and read on the test's, under a
// mutex of its own.
class TGathered {
 public:
  void Add(const TMeterValue& v) {
    std::lock_guard lock(mutex_);
    values_.push_back(v);
  }
  std::vector<TMeterValue> Values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return values_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TMeterValue> values_;
};

// A line on its thread with a cycle over its meters, made and destroyed on that thread.
struct TPolledLine {
  TPolledLine(const std::string& link, std::vector<TLineMeter> meters, std::chrono::milliseconds timeout)
      : thread(QString::fromStdString(link), 9600, timeout) {
    thread.Run([&](TLineEngine& engine) {
      cycle = std::make_unique<TLineCycle>(engine.Queue(), std::move(meters),
                                           TLineCycle::TOptions{3, 10'000ms, timeout}, [] { return 0ms; });
      QObject::connect(cycle.get(), &TLineCycle::ValueRead, [this](const TMeterValue& v) { gathered.Add(v); });
      cycle->Start();
    });
  }
  ~TPolledLine() {
    thread.Run([&](TLineEngine&) { cycle.reset(); });
  }

  TLineThread thread;
  std::unique_ptr<TLineCycle> cycle;  // touched on the line's thread only
  TGathered gathered;
};

class LineThreadTest : public ::testing::Test {
 protected:
  void Sim(orlenta::testing::SimProcess& sim, const std::string& line) {
    ASSERT_EQ(sim.Command(line).rfind("ok", 0), 0u) << line;
  }
  // Every value told by a line is one of its own meters', with that meter's codes.
  void ExpectRight(orlenta::testing::SimProcess& sim, const std::vector<TMeterValue>& values,
                   const std::vector<std::uint16_t>& meters) {
    std::map<std::uint16_t, std::map<std::string, std::string>> states;
    for (std::uint16_t m : meters) states[m] = sim.State(m);
    for (const TMeterValue& v : values) {
      ASSERT_TRUE(states.count(v.Address)) << "meter " << v.Address << " is on the other line";
      const std::string n = std::to_string(v.Param);
      EXPECT_EQ(std::to_string(v.Unit), states[v.Address].at("unit" + n));
      EXPECT_EQ(std::to_string(v.Dp), states[v.Address].at("dp" + n));
      EXPECT_GE(v.Value, 0.0);
      EXPECT_LE(v.Value, std::stod(states[v.Address].at("scale" + n)));
    }
  }
};

TEST_F(LineThreadTest, TwoLinesPollSideBySideWithEveryValueRight) {
  orlenta::testing::SimProcess sim_a;
  orlenta::testing::SimProcess sim_b;
  sim_a.Start({"--address", "1", "--address", "2"});
  sim_b.Start({"--address", "5", "--address", "6", "--address", "7"});
  Sim(sim_b, "set params 1 6");
  {
    TPolledLine a(sim_a.LinkPath(), {{1, {}}, {2, {}}}, 300ms);
    TPolledLine b(sim_b.LinkPath(), {{5, {}}, {6, {}}, {7, {}}}, 300ms);
    ASSERT_TRUE(RunUntil([&] { return a.gathered.Count() >= 60 && b.gathered.Count() >= 60; }, 20000))
        << a.gathered.Count() << " " << b.gathered.Count();
    a.thread.Run([&](TLineEngine&) { a.cycle->Stop(); });
    b.thread.Run([&](TLineEngine&) { b.cycle->Stop(); });
    ExpectRight(sim_a, a.gathered.Values(), {1, 2});
    ExpectRight(sim_b, b.gathered.Values(), {5, 6, 7});
    std::map<std::uint16_t, int> per_meter;
    for (const TMeterValue& v : b.gathered.Values()) ++per_meter[v.Address];
    EXPECT_GT(per_meter[5], 0);
    EXPECT_GT(per_meter[6], 0);
    EXPECT_GT(per_meter[7], 0);
  }
  // Both lines are gone, their ports closed: each device opens again.
  TLineThread again(QString::fromStdString(sim_a.LinkPath()), 9600);
  std::optional<TCompletion> end;
  again.Run([&](TLineEngine& engine) {
    engine.Queue().Submit(TRequest::Of(1, ReadSerial), [&](const TCompletion& c) { end = c; });
  });
  ASSERT_TRUE(RunUntil(
      [&] {
        bool told = false;
        again.Run([&](TLineEngine&) { told = end.has_value(); });
        return told;
      },
      3000));
  again.Run([&](TLineEngine&) { EXPECT_EQ(end->Outcome, TOutcome::Accepted); });
}

// Line A's meters never answer, each request waiting out a long time-out; line B and
// the test's own thread go on at their pace meanwhile.
TEST_F(LineThreadTest, ALineOfSilentMetersHoldsUpNeitherTheOtherLineNorTheCaller) {
  orlenta::testing::SimProcess sim_a;
  orlenta::testing::SimProcess sim_b;
  sim_a.Start({"--address", "1"});
  sim_b.Start({"--address", "5"});
  Sim(sim_a, "fault noreply");
  TPolledLine a(sim_a.LinkPath(), {{1, {}}}, 800ms);
  TPolledLine b(sim_b.LinkPath(), {{5, {}}}, 300ms);
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(10);
  QElapsedTimer clock;
  clock.start();
  RunUntil([] { return false; }, 1500);
  const qint64 elapsed = clock.elapsed();
  // At least some tens of values on B, one after another at the line's pace; the test's
  // thread turned its loop all along.
  EXPECT_GT(b.gathered.Count(), 50u);
  EXPECT_EQ(a.gathered.Count(), 0u);
  EXPECT_GT(ticks, static_cast<int>(elapsed / 10 / 2));
}

TEST_F(LineThreadTest, ADeviceThatIsMissingIsToldToTheRequestOnItsThread) {
  // A name of this process's own: Qt locks a device's name before it opens it, and a test
  // of another build opening the same missing device at that moment would find it "in use".
  const std::string device = "/dev/orlenta-no-such-device-" + std::to_string(QCoreApplication::applicationPid());
  TLineThread line(QString::fromStdString(device), 9600);
  std::string detail;
  std::promise<void> told;
  line.Run([&](TLineEngine& engine) {
    engine.Queue().Submit(TRequest::Of(1, ReadSerial), [&](const TCompletion& c) {
      detail = c.Detail;
      told.set_value();
    });
  });
  ASSERT_EQ(told.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(detail, "Cannot open serial port " + device +
                        ": the device does not exist. Check that the converter is plugged in.");
}

}  // namespace
