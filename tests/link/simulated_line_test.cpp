// The test's clock and the simulated meters in memory, on which the tests of the link
// and the cycles stand: alarms ring at their times in order and never when cleared or
// replaced, a fine timer on the clock runs out to the nanosecond, and the line in memory
// answers at the wire's pace, drops what is sent at the wrong speed, and is unplugged
// and plugged back in as orlenta-sim's control lines say.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/FineTimer.h"
#include "link/ManualClock.h"
#include "protocol/frame.h"
#include "protocol/wire_time.h"
#include "simline/SimulatedLine.h"
#include "tests/support/simulated_link.h"

using namespace orlenta;
using namespace std::chrono_literals;

namespace {

TEST(ManualClock, AlarmsRingAtTheirTimesInOrderAndNeverWhenClearedOrReplaced) {
  TManualClock clock;
  const TSteadyTime start = clock.Now();
  std::vector<std::pair<std::string, std::chrono::nanoseconds>> rung;
  const auto ring = [&](const char* name) {
    return [&, name] { rung.emplace_back(name, clock.Now() - start); };
  };
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  clock.SetAlarm(&a, start + 30ms, ring("a"));
  clock.SetAlarm(&b, start + 10ms, ring("b"));
  clock.SetAlarm(&c, start + 10ms, ring("c"));  // the same time as b, set after it
  clock.SetAlarm(&d, start + 20ms, ring("never: cleared"));
  clock.ClearAlarm(&d);
  clock.SetAlarm(&e, start + 5ms, ring("never: replaced"));
  clock.SetAlarm(&e, start + 40ms, ring("e"));
  clock.Advance(35ms);
  EXPECT_EQ(clock.Now() - start, 35ms);
  EXPECT_EQ(rung, (std::vector<std::pair<std::string, std::chrono::nanoseconds>>{{"b", 10ms}, {"c", 10ms}, {"a", 30ms}}));
  EXPECT_TRUE(clock.AlarmSet());
  clock.Advance(10ms);
  ASSERT_EQ(rung.size(), 4u);
  EXPECT_EQ(rung.back(), std::make_pair(std::string("e"), std::chrono::nanoseconds(40ms)));
  EXPECT_FALSE(clock.AlarmSet());
}

TEST(ManualClock, RunUntilStopsWhenDoneOrAtItsLimitAndAnAlarmSetInARingRingsToo) {
  TManualClock clock;
  const TSteadyTime start = clock.Now();
  const auto wall_start = clock.WallNow();
  int rings = 0;
  std::function<void()> again = [&] {
    ++rings;
    clock.SetAlarm(&rings, clock.Now() + 100ms, again);
  };
  clock.SetAlarm(&rings, start + 100ms, again);
  EXPECT_TRUE(clock.RunUntil([&] { return rings == 5; }, 1s));
  EXPECT_EQ(clock.Now() - start, 500ms);
  EXPECT_FALSE(clock.RunUntil([] { return false; }, 250ms));
  EXPECT_EQ(clock.Now() - start, 750ms);
  EXPECT_EQ(rings, 7);
  // The time of day moves with it, and only with it.
  EXPECT_EQ(clock.WallNow() - wall_start, 750ms);
}

TEST(ManualClock, AFineTimerOnItRunsOutOnceAtItsTimeAndARestartReplacesIt) {
  TManualClock clock;
  TFineTimer timer(clock);
  std::vector<std::chrono::nanoseconds> out;
  const TSteadyTime start = clock.Now();
  QObject::connect(&timer, &TFineTimer::timeout, [&] { out.push_back(clock.Now() - start); });
  timer.StartFor(1234567ns);
  clock.Advance(1ms);
  timer.StartFor(2ms);  // from now: 3 ms from the start
  clock.Advance(10ms);
  timer.start(5);
  timer.stop();
  clock.Advance(10ms);
  EXPECT_EQ(out, std::vector<std::chrono::nanoseconds>{3ms});
  EXPECT_FALSE(timer.isActive());
}

class SimulatedLineTest : public ::testing::Test {
 protected:
  // The bytes of each notification the port gave for one request to meter 5.
  std::vector<std::size_t> Exchange(TCmd command) {
    std::vector<std::size_t> notifications;
    auto& port = line_.Link().ComPort;
    const QMetaObject::Connection heard =
        QObject::connect(&port, &TComPort::Trigger, [&] { notifications.push_back(port.LastReceived().size()); });
    TQuery& q = line_.Query();
    q.Adr = 5;
    q.SetCommand(command);
    q.Send();
    line_.Advance(1s);
    QObject::disconnect(heard);
    return notifications;
  }

  orlenta::testing::SimulatedLink line_{{"--address", "5"}};
};

TEST_F(SimulatedLineTest, AReplyComesByteByByteAtTheWiresPaceAfterTheRequestHasCrossedIt) {
  const std::int64_t sent_us = line_.Clock().NowUs();
  std::int64_t first_us = 0;
  QObject::connect(&line_.Link().ComPort, &TComPort::Trigger, [&] {
    if (!first_us) first_us = line_.Link().ComPort.LastReceivedUs();
  });
  const std::vector<std::size_t> notifications = Exchange(ReadSerial);
  ASSERT_EQ(notifications.size(), kCommands[ReadSerial].AnsLen);
  for (std::size_t n : notifications) EXPECT_EQ(n, 1u);
  // The request's own wire time and the meter's turnaround, then the first byte's.
  const auto request = WireTime(kCommands[ReadSerial].ReqLen, 9600);
  EXPECT_GE(std::chrono::microseconds(first_us - sent_us), std::chrono::duration_cast<std::chrono::microseconds>(request));
  EXPECT_EQ(line_.Line().RequestsHeard(), 1u);
}

TEST_F(SimulatedLineTest, BytesAtAnotherSpeedAreGarbageToTheMeters) {
  line_.Link().ComPort.SetBaud(4800);
  EXPECT_TRUE(Exchange(ReadSerial).empty());
  EXPECT_EQ(line_.Line().RequestsHeard(), 0u);
  line_.Link().ComPort.SetBaud(9600);
  EXPECT_EQ(Exchange(ReadSerial).size(), kCommands[ReadSerial].AnsLen);
}

TEST_F(SimulatedLineTest, UnpluggedTheLineIsLostAndWillNotOpenUntilItIsBack) {
  ASSERT_FALSE(Exchange(ReadSerial).empty());
  std::vector<QString> lost;
  QObject::connect(&line_.Link().ComPort, &TComPort::LineLost, [&](const QString& device) { lost.push_back(device); });
  EXPECT_EQ(line_.Command("hangup 500"), "ok hangup for 500 ms");
  EXPECT_EQ(lost, std::vector<QString>{"simulated"});
  EXPECT_FALSE(line_.Link().ComPort.IsOpen());
  try {
    line_.Link().ComPort.Open();
    ADD_FAILURE() << "an unplugged line opened";
  } catch (const EComPortError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open serial port simulated: the device does not exist. Check that the converter is plugged in.");
  }
  line_.Advance(500ms);
  EXPECT_EQ(Exchange(ReadSerial).size(), kCommands[ReadSerial].AnsLen);
  EXPECT_EQ(line_.Command("hangup"), "ok hangup until replug");
  EXPECT_EQ(line_.Command("hangup"), "error the line is unplugged already");
  line_.Advance(1h);
  EXPECT_THROW(line_.Link().ComPort.Open(), EComPortError);
  EXPECT_EQ(line_.Command("replug"), "ok replug in memory");
  EXPECT_EQ(Exchange(ReadSerial).size(), kCommands[ReadSerial].AnsLen);
}

TEST_F(SimulatedLineTest, AHangUpFaultUnplugsTheLineInPlaceOfTheReply) {
  ASSERT_EQ(line_.Command("fault hangup 200 next 1").rfind("ok", 0), 0u);
  int lost = 0;
  QObject::connect(&line_.Link().ComPort, &TComPort::LineLost, [&] { ++lost; });
  EXPECT_TRUE(Exchange(ReadSerial).empty());
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(Exchange(ReadSerial).size(), kCommands[ReadSerial].AnsLen);
}

}  // namespace
