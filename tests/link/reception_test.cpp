// The device link against the simulated device over a pseudo-terminal, through the
// real QSerialPort: what only a real port shows. The time-out on a silent line in real
// time, a line that goes away during a wait or in the middle of a reply and comes back,
// and the serial transport itself: bytes that come one notification at a time, fewer
// notifications than bytes, its deaf waits on a slow line and its waits in place at
// 115200 Bd. The link's logic (reception under the silence time-out, the reply check,
// the routing, the boxes) is tested on the simulated meters in memory and the test's
// clock, in reception_logic_test.cpp.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "link/DeviceLink.h"
#include "tests/support/box_watcher.h"
#include "tests/support/recording_routes.h"
#include "tests/support/sim_process.h"
#include "ui/LinkBoxes.h"

using namespace orlenta;
using orlenta::testing::BoxWatcher;
using orlenta::testing::RunUntil;

namespace {

constexpr int kPort = 3;

class ReceptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.Start(SimArgs());
    link_ = std::make_unique<TDeviceLink>(query_);
    AttachWindowFrontEnd(*link_);
    link_->ComPort.Ports().Map(kPort, QString::fromStdString(sim_.LinkPath()));
    link_->ComPort.SetComNumber(kPort);
    link_->Start();
    recorded_.on_step = [this](const std::string&) { frames_.push_back(recorded_.replies.back()); };
    link_->SetRoutes(recorded_.routes);
  }

  void TearDown() override { link_.reset(); }

  virtual std::vector<std::string> SimArgs() const { return {}; }

  void SendCommand(TCmd cmd, std::vector<std::uint8_t> payload = {}) {
    query_.SetCommand(cmd);
    for (auto b : payload) query_.AddByte(b);
    query_.Send();
  }

  void Sim(const std::string& line) { ASSERT_EQ(sim_.Command(line).rfind("ok", 0), 0u) << line; }

  orlenta::testing::SimProcess sim_;
  TQuery query_;
  std::unique_ptr<TDeviceLink> link_;
  orlenta::testing::RecordingRoutes recorded_;
  std::vector<std::string>& steps_ = recorded_.steps;
  std::vector<std::vector<std::uint8_t>> frames_;
};

TEST_F(ReceptionTest, SilentDeviceGivesExactlyOneNoAnswerAfterASecond) {
  BoxWatcher boxes;
  Sim("fault noreply next 1");
  QElapsedTimer clock;
  clock.start();
  SendCommand(ReadAddress);
  ASSERT_TRUE(RunUntil([&] { return !boxes.Seen().empty(); }, 3000));
  const qint64 after = clock.elapsed();
  EXPECT_GE(after, 950);
  EXPECT_LT(after, 2500);
  RunUntil([] { return false; }, 1500);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("Прибор не отвечает "));
  EXPECT_EQ(boxes.Seen()[0].title, QStringLiteral("Ошибка"));
  EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(steps_.empty());
}

// The reply and seven extra bytes, more than a reply's length, come in one read here, as
// orlenta-sim writes them unpaced (and as a converter may hand a burst over); bytes that
// come one by one after the reply are tested in memory (reception_logic_test.cpp).
TEST_F(ReceptionTest, LeftoverBytesOfAnEarlierExchangeNeverReachTheNextReply) {
  BoxWatcher boxes;
  Sim("fault extra 7 next 1");
  SendCommand(ReadMaxSetpoint);
  ASSERT_TRUE(RunUntil([&] { return steps_.size() == 1; }, 2000));
  // The extra bytes sit in the port until the next request empties it.
  ASSERT_TRUE(RunUntil([&] { return link_->ComPort.BytesWaiting() == 7; }, 1000));
  SendCommand(ReadMinSetpoint);
  ASSERT_TRUE(RunUntil([&] { return steps_.size() == 2; }, 2000));
  EXPECT_EQ(steps_[1], "min");
  EXPECT_EQ(frames_[1][2], 0x47);
  EXPECT_TRUE(boxes.Seen().empty());
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

TEST_F(ReceptionTest, UnplugDuringAWaitNeitherSpinsNorCrashesAndReplugWorks) {
  BoxWatcher boxes;
  Sim("fault delay 3000 next 1");
  SendCommand(ReadAddress);
  RunUntil([] { return false; }, 200);
  const double cpu_before = CpuSeconds();
  Sim("hangup");
  ASSERT_TRUE(RunUntil([&] { return !link_->ComPort.IsOpen(); }, 2000));
  ASSERT_TRUE(RunUntil([&] { return !boxes.Seen().empty(); }, 3000));
  RunUntil([] { return false; }, 500);
  EXPECT_LT(CpuSeconds() - cpu_before, 0.5) << "the process spins after the hang-up";
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("Прибор не отвечает "));

  // The device is gone: the next request says so.
  query_.SetCommand(ReadAddress);
  try {
    query_.Send();
    FAIL() << "a request to an unplugged device went out";
  } catch (const EComPortError& e) {
    EXPECT_NE(std::string(e.what()).find(sim_.LinkPath()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }

  Sim("replug");
  SendCommand(ReadAddress);
  ASSERT_TRUE(RunUntil([&] { return !steps_.empty(); }, 2000));
  EXPECT_EQ(steps_, std::vector<std::string>{"address"});
}

TEST_F(ReceptionTest, UnplugInTheMiddleOfAReply) {
  BoxWatcher boxes;
  Sim("fault trickle 150 next 1");
  SendCommand(ReadInfoText);  // 69 bytes: ten seconds of trickle
  ASSERT_TRUE(RunUntil([&] { return link_->ComPort.BytesWaiting() >= 3; }, 2000));
  const double cpu_before = CpuSeconds();
  Sim("hangup");
  ASSERT_TRUE(RunUntil([&] { return !boxes.Seen().empty(); }, 3000));
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("Прибор не отвечает "));
  EXPECT_LT(CpuSeconds() - cpu_before, 0.5);
  EXPECT_FALSE(link_->ComPort.IsOpen());
  EXPECT_EQ(link_->ComPort.BytesWaiting(), 0u);
  EXPECT_TRUE(steps_.empty());
}

// A device that paces its bytes as a 9600 Bd wire does: the port need not wake for
// each of them.
class PacedReceptionTest : public ReceptionTest {
 protected:
  std::vector<std::string> SimArgs() const override { return {"--pace", "--baud", "9600"}; }
};

TEST_F(PacedReceptionTest, AStreamingReplyIsTakenWholeInFewerNotificationsThanBytes) {
  BoxWatcher boxes;
  int notifications = 0;
  QObject::connect(&link_->ComPort, &TComPort::Trigger, [&] { ++notifications; });
  constexpr int kExchanges = 5;
  for (int i = 1; i <= kExchanges; ++i) {
    SendCommand(ReadSerial);
    ASSERT_TRUE(RunUntil([&] { return static_cast<int>(steps_.size()) == i; }, 2000)) << "exchange " << i;
  }
  EXPECT_TRUE(boxes.Seen().empty());
  for (const auto& frame : frames_) {
    ASSERT_EQ(frame.size(), 9u);
    EXPECT_EQ(frame[2], 0x44);
  }
  // Nine bytes each; one notification per byte would be 45.
  EXPECT_LT(notifications, kExchanges * 9);
  EXPECT_TRUE(link_->ComPort.Listening());
}

TEST_F(PacedReceptionTest, StoppingTrafficWhileTheReplyStreamsInListensAgainAtOnce) {
  int notifications = 0;
  bool stopped_while_deaf = false;
  QObject::connect(&link_->ComPort, &TComPort::Trigger, [&] {
    if (++notifications == 1 && !link_->ComPort.Listening()) {
      link_->StopReception();
      stopped_while_deaf = link_->ComPort.Listening();
    }
  });
  SendCommand(ReadInfoText);  // 69 bytes, about 72 ms on the line
  ASSERT_TRUE(RunUntil([&] { return notifications > 0; }, 2000));
  EXPECT_TRUE(stopped_while_deaf);
  // The rest of the reply, stray now, is heard byte by byte as it comes; a port still
  // deaf would take most of it in one read.
  EXPECT_TRUE(RunUntil([&] { return notifications >= 20; }, 2000));
}

// On a slow line a long reply takes longer than the reply time-out: the port must not
// stay deaf through the silence that ends the wait, or the time-out would see none of
// the bytes that came meanwhile.
class SlowLineReceptionTest : public ReceptionTest {
 protected:
  void SetUp() override {
    ReceptionTest::SetUp();
    link_->ComPort.SetBaud(300);
  }
  std::vector<std::string> SimArgs() const override { return {"--pace", "--baud", "300"}; }
};

TEST_F(SlowLineReceptionTest, AReplyLongerThanTheTimeOutIsTakenWhole) {
  BoxWatcher boxes;
  SendCommand(ReadInfoText);  // 69 bytes: 2.3 s at 300 Bd
  ASSERT_TRUE(RunUntil([&] { return !steps_.empty() || !boxes.Seen().empty(); }, 6000));
  EXPECT_TRUE(boxes.Seen().empty()) << boxes.Seen()[0].text.toStdString();
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].size(), 69u);
}

// At 115200 Bd a value reply takes under a millisecond on the line: once its first bytes
// are in, the rest is waited for in place rather than heard byte by byte.
class FastLineReceptionTest : public ReceptionTest {
 protected:
  void SetUp() override {
    ReceptionTest::SetUp();
    link_->ComPort.SetBaud(115200);
  }
  std::vector<std::string> SimArgs() const override { return {"--pace", "--baud", "115200"}; }
};

TEST_F(FastLineReceptionTest, AReplyDueWithinMillisecondsIsTakenInAboutOneNotification) {
  BoxWatcher boxes;
  int notifications = 0;
  QObject::connect(&link_->ComPort, &TComPort::Trigger, [&] { ++notifications; });
  // The event loop runs as the window's does, waiting for what comes; a test loop that
  // sleeps between turns would find every reply whole anyway.
  QEventLoop loop;
  const auto record = recorded_.on_step;
  recorded_.on_step = [&](const std::string& step) {
    record(step);
    loop.quit();
  };
  constexpr int kExchanges = 10;
  for (int i = 1; i <= kExchanges; ++i) {
    SendCommand(ReadSerial);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(static_cast<int>(steps_.size()), i) << "exchange " << i;
  }
  EXPECT_TRUE(boxes.Seen().empty());
  for (const auto& frame : frames_) {
    ASSERT_EQ(frame.size(), 9u);
    EXPECT_EQ(frame[2], 0x44);
  }
  // Heard byte by byte, or a part after a deaf wait and the last few one by one, each
  // reply would come in three notifications or more; a busy machine may add one.
  EXPECT_LT(notifications, kExchanges * 2);
}

// A reply that stops short, or whose bytes come slower than the line's pace, ends the
// wait in place; the silence time-out and the notifications take over as before.
TEST_F(FastLineReceptionTest, AReplyCutShortEndsOneSecondAfterItsLastByte) {
  BoxWatcher boxes;
  Sim("fault short 4 next 1");
  QElapsedTimer clock;
  clock.start();
  SendCommand(ReadSerial);
  ASSERT_TRUE(RunUntil([&] { return !boxes.Seen().empty(); }, 4000));
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_LT(clock.elapsed(), 2500);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("Прибор не отвечает "));
  EXPECT_TRUE(steps_.empty());
}

TEST_F(FastLineReceptionTest, AReplySlowerThanTheLineIsStillTakenWhole) {
  BoxWatcher boxes;
  Sim("fault trickle 5 next 1");  // 5 ms between bytes: each longer than a wait in place
  SendCommand(ReadSerial);
  ASSERT_TRUE(RunUntil([&] { return !steps_.empty() || !boxes.Seen().empty(); }, 3000));
  EXPECT_TRUE(boxes.Seen().empty());
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0][2], 0x44);
}

}  // namespace
