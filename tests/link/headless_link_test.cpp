// The device link without a window, as a command-line front end runs it: a
// QCoreApplication, the simulated device, and a listener on the tap that sees every
// request and every exchange's end with its outcome and times. The device is in memory
// and the link on a test's clock (tests/support/simulated_link.h): what is timed here is
// timed on that clock, and every run sees the same order of events. What only a real
// port shows is tested on a pseudo-terminal in test_link (reception_test, port_test).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/DeviceLink.h"
#include "protocol/reply.h"
#include "tests/support/simulated_link.h"

using namespace orlenta;
using namespace std::chrono_literals;

namespace {

// Not the program's second, so that a wait of the time-out the link was given is told
// from one of the default.
constexpr std::chrono::milliseconds kTestTimeout = 300ms;

// Everything the tap tells, in the order told, as one line per event.
struct TRecordingListener : TExchangeListener {
  std::vector<std::string> order;
  std::vector<TRequestWritten> requests;
  std::vector<TExchangeEnd> ends;
  std::vector<TStrayBytes> strays;
  std::function<void()> on_event;

  void RequestWritten(const TRequestWritten& e) override {
    requests.push_back(e);
    order.push_back("request " + std::to_string(e.CmdNo));
    if (on_event) on_event();
  }
  void ExchangeEnded(const TExchangeEnd& e) override {
    ends.push_back(e);
    order.push_back("end " + std::string(OutcomeName(e.Outcome)));
    if (on_event) on_event();
  }
  void StrayBytes(const TStrayBytes& e) override {
    strays.push_back(e);
    order.push_back("stray");
    if (on_event) on_event();
  }
  std::size_t StrayByteCount() const {
    std::size_t n = 0;
    for (const auto& s : strays) n += s.Bytes.size();
    return n;
  }
};

class HeadlessLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = &line_.Link();
    line_.Query().Adr = 5;
    link_->SetOutcomeSink([this](TOutcome o) { outcomes_.push_back(o); });
    routes_.SerialReply = [this](TReplyBytes) { ++serial_replies_; };
    link_->SetRoutes(routes_);
    link_->Tap().Subscribe(&listener_);
  }

  void TearDown() override { link_->Tap().Unsubscribe(&listener_); }

  void Send(TCmd cmd, std::vector<std::uint8_t> payload = {}) {
    query_.SetCommand(cmd);
    for (auto b : payload) query_.AddByte(b);
    query_.Send();
  }

  // Lets the link's clock run until done holds, or until `limit` has passed on it.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return line_.RunUntil(done, limit);
  }
  bool WaitEnds(std::size_t n, std::chrono::milliseconds limit = 3s) {
    return RunUntil([&] { return listener_.ends.size() >= n; }, limit);
  }
  // Now on the link's clock, in microseconds, as the tap stamps its events.
  std::int64_t NowUs() { return line_.Clock().NowUs(); }

  void Sim(const std::string& line) { ASSERT_EQ(line_.Command(line).rfind("ok", 0), 0u) << line; }

  orlenta::testing::SimulatedLink line_{{"--address", "5"}, kTestTimeout};
  TQuery& query_ = line_.Query();
  TDeviceLink* link_ = nullptr;
  TReplyRoutes routes_;
  TRecordingListener listener_;
  std::vector<TOutcome> outcomes_;
  int serial_replies_ = 0;
};

TEST_F(HeadlessLinkTest, AFullExchangeIsToldAsItsRequestAndItsReplyWithTheirTimes) {
  const std::int64_t before = NowUs();
  Send(ReadSerial);
  ASSERT_TRUE(WaitEnds(1));
  EXPECT_EQ(serial_replies_, 1);
  EXPECT_TRUE(outcomes_.empty());  // an accepted reply is nobody's box

  ASSERT_EQ(listener_.requests.size(), 1u);
  const TRequestWritten& request = listener_.requests[0];
  std::array<std::uint8_t, kFrameSize> frame{};
  const std::uint8_t len = BuildFrame(query_, frame);
  EXPECT_EQ(request.Bytes, TBytes(frame.begin(), frame.begin() + len));
  EXPECT_EQ(request.Bytes.size(), 5u);
  EXPECT_EQ(request.CmdNo, ReadSerial);
  EXPECT_EQ(request.Adr, 5);
  EXPECT_GE(request.TimeUs, before);

  const TExchangeEnd& end = listener_.ends[0];
  EXPECT_EQ(end.Outcome, TOutcome::Accepted);
  ASSERT_EQ(end.Reply.size(), 9u);
  EXPECT_EQ(TBytes(end.Reply.begin(), end.Reply.begin() + 3), (TBytes{0x05, 0x00, 0x44}));
  EXPECT_TRUE(end.Extra.empty());
  EXPECT_TRUE(end.Requested);
  EXPECT_EQ(end.CmdNo, ReadSerial);
  EXPECT_GT(end.ResponseUs, 0);
  EXPECT_LT(end.ResponseUs, 1'000'000);
  EXPECT_GE(end.TimeUs, request.TimeUs + end.ResponseUs);
  EXPECT_EQ(listener_.order, (std::vector<std::string>{"request 15", "end accepted"}));
}

TEST_F(HeadlessLinkTest, NoAnswerAndAChecksumFaultEndWithTheirOutcomes) {
  Sim("fault noreply next 1");
  const std::int64_t sent = NowUs();
  Send(ReadSerial);
  ASSERT_TRUE(WaitEnds(1));
  const std::int64_t waited_us = NowUs() - sent;
  // The time-out the link was given, not the program's second.
  EXPECT_GE(waited_us, 280'000);
  EXPECT_LT(waited_us, 900'000);
  Sim("fault crc next 1");
  Send(ReadSerial);
  ASSERT_TRUE(WaitEnds(2));

  EXPECT_EQ(outcomes_, (std::vector<TOutcome>{TOutcome::NoAnswer, TOutcome::ChecksumWrong}));
  EXPECT_EQ(serial_replies_, 0);
  EXPECT_EQ(listener_.ends[0].Outcome, TOutcome::NoAnswer);
  EXPECT_TRUE(listener_.ends[0].Reply.empty());
  EXPECT_EQ(listener_.ends[0].ResponseUs, -1);
  EXPECT_EQ(listener_.ends[1].Outcome, TOutcome::ChecksumWrong);
  EXPECT_EQ(listener_.ends[1].Reply.size(), 9u);
  EXPECT_GT(listener_.ends[1].ResponseUs, 0);
  EXPECT_EQ(listener_.order,
            (std::vector<std::string>{"request 15", "end no-answer", "request 15", "end checksum"}));
}

TEST_F(HeadlessLinkTest, AShortReplyIsToldWithTheBytesThatCame) {
  Sim("fault short 3 next 1");
  Send(ReadSerial);
  ASSERT_TRUE(WaitEnds(1));
  EXPECT_EQ(listener_.ends[0].Outcome, TOutcome::NoAnswer);
  EXPECT_EQ(listener_.ends[0].Reply.size(), 6u);
  EXPECT_EQ(outcomes_, std::vector<TOutcome>{TOutcome::NoAnswer});
}

TEST_F(HeadlessLinkTest, BytesBeyondTheReplyAreToldAsExtraOrAsStray) {
  Sim("fault extra 4 next 1");
  Send(ReadSerial);
  ASSERT_TRUE(WaitEnds(1));
  // Those that came with the reply are its extra; those that came after, stray. The
  // four stray bytes then leave the link waiting for a reply nobody asked for.
  ASSERT_TRUE(RunUntil([&] { return listener_.ends[0].Extra.size() + listener_.StrayByteCount() == 4; }, 2s));
  EXPECT_EQ(listener_.ends[0].Outcome, TOutcome::Accepted);
  EXPECT_EQ(serial_replies_, 1);
}

TEST_F(HeadlessLinkTest, ALateReplyAfterTrafficStoppedIsStrayAndUnrequested) {
  Sim("fault delay 200 next 1");
  Send(ReadSerial);
  link_->StopReception();
  // The late reply arrives while no exchange is open; being a reply's length, it is
  // handed over all the same, as an exchange nobody requested.
  ASSERT_TRUE(WaitEnds(1));
  EXPECT_EQ(listener_.StrayByteCount(), 9u);
  EXPECT_FALSE(listener_.ends[0].Requested);
  EXPECT_EQ(listener_.ends[0].ResponseUs, -1);
  EXPECT_EQ(listener_.order.front(), "request 15");
  EXPECT_EQ(listener_.order.back(), "end accepted");
}

// Traffic stopped, or stopped and a new request of the same length sent, after the
// worker took a reply and before its hand-over ran: the reply it took answers no
// exchange on the line now. It is told as stray bytes and reaches no step; the new
// request gets its own reply.
TEST_F(HeadlessLinkTest, AReplyTakenBeforeItsExchangeWasStoppedOrReplacedReachesNoStep) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "stopped");
    std::vector<TBytes> stepped;
    routes_.SerialReply = [&](TReplyBytes reply) { stepped.emplace_back(reply.begin(), reply.end()); };
    link_->SetRoutes(routes_);
    listener_ = {};
    outcomes_.clear();
    Sim("set serial 111");
    bool intercepted = false;
    // Runs after the link has heard of the bytes and woken the worker.
    const QMetaObject::Connection watch = QObject::connect(&link_->ComPort, &TComPort::Trigger, [&] {
      if (intercepted || !link_->Worker()->Busy()) return;
      intercepted = true;
      // The worker has the reply and has asked for its hand-over, which waits.
      const auto deadline = std::chrono::steady_clock::now() + 2s;
      while (!link_->Worker()->HandOverPending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      ASSERT_TRUE(link_->Worker()->HandOverPending());
      link_->StopReception();
      if (replaced) {
        Sim("set serial 222");
        Send(ReadSerial);
      }
    });
    Send(ReadSerial);
    ASSERT_TRUE(RunUntil([&] { return listener_.StrayByteCount() >= 9; }, 3s));
    if (replaced) {
      ASSERT_TRUE(WaitEnds(1));
    }
    // Anything else on its way has time to show up.
    RunUntil([] { return false; }, 3 * kTestTimeout);
    QObject::disconnect(watch);

    ASSERT_TRUE(intercepted);
    ASSERT_EQ(listener_.strays.size(), 1u);
    EXPECT_EQ(listener_.strays[0].Bytes.size(), 9u);
    EXPECT_EQ(ReplySerial(listener_.strays[0].Bytes.data()).Serial, 111);
    EXPECT_TRUE(outcomes_.empty());  // no box for an exchange nobody waits for
    if (replaced) {
      ASSERT_EQ(stepped.size(), 1u);
      EXPECT_EQ(ReplySerial(stepped[0].data()).Serial, 222);
      ASSERT_EQ(listener_.ends.size(), 1u);
      EXPECT_EQ(listener_.ends[0].Outcome, TOutcome::Accepted);
      EXPECT_TRUE(listener_.ends[0].Requested);
    } else {
      EXPECT_TRUE(stepped.empty());
      EXPECT_TRUE(listener_.ends.empty());
    }
  }
}

// Traffic stopped with a setpoint read in hand, a late brightness reply of the same
// length comes: it is not the setpoint's reply, and no reader takes it for one.
TEST_F(HeadlessLinkTest, ALateReplyOfAnotherCommandAfterTrafficStoppedReachesNoStep) {
  int setpoint_replies = 0;
  routes_.MinSetpointReply = [&](TReplyBytes) { ++setpoint_replies; };
  link_->SetRoutes(routes_);
  Sim("fault delay 200 cmd ReadBrightness next 1");
  Sim("fault noreply cmd ReadMinSetpoint next 1");
  Send(ReadBrightness);
  link_->StopReception();
  // The meter tells requests apart by the silence between them.
  RunUntil([] { return false; }, 50ms);
  Send(ReadMinSetpoint);
  link_->StopReception();
  ASSERT_EQ(kCommands[ReadBrightness].AnsLen, kCommands[ReadMinSetpoint].AnsLen);
  ASSERT_TRUE(RunUntil([&] { return listener_.StrayByteCount() >= 6; }, 3s));
  RunUntil([] { return false; }, 2 * kTestTimeout);
  EXPECT_EQ(setpoint_replies, 0);
  EXPECT_EQ(listener_.StrayByteCount(), 6u);
  EXPECT_TRUE(listener_.ends.empty());
  EXPECT_TRUE(outcomes_.empty());
}

TEST_F(HeadlessLinkTest, APortThatWillNotOpenIsAPortErrorOutcome) {
  // The port by its COM number, mapped to a device that is not there: the line is
  // unplugged, and whatever the device is called, it will not open.
  link_->ComPort.SetDevicePath({});
  link_->ComPort.Ports().Map(4, QStringLiteral("/dev/orlenta-no-such-device"));
  link_->ComPort.SetComNumber(4);
  Sim("hangup");
  query_.SetCommand(ReadSerial);
  EXPECT_THROW(query_.Send(), EComPortError);
  ASSERT_TRUE(WaitEnds(1));
  EXPECT_EQ(listener_.ends[0].Outcome, TOutcome::PortError);
  EXPECT_NE(listener_.ends[0].Detail.find("/dev/orlenta-no-such-device"), std::string::npos)
      << listener_.ends[0].Detail;
  EXPECT_TRUE(listener_.requests.empty());
}

TEST_F(HeadlessLinkTest, ListenersAreToldInOrderAndNeverWhileTheWorkerWaits) {
  // A step that sends the next request, as the readings cycle does: the end of one
  // exchange is told before the request that its step sent.
  int reads = 0;
  routes_.SerialReply = [&](TReplyBytes) {
    if (++reads < 3) Send(ReadSerial);
  };
  link_->SetRoutes(routes_);
  bool told_inside_hand_over = false;
  listener_.on_event = [&] {
    told_inside_hand_over = told_inside_hand_over || link_->Worker()->Busy();
    QThread::msleep(30);  // a slow listener
  };
  Send(ReadSerial);
  ASSERT_TRUE(WaitEnds(3));
  EXPECT_FALSE(told_inside_hand_over);
  EXPECT_EQ(listener_.order, (std::vector<std::string>{"request 15", "end accepted", "request 15", "end accepted",
                                                       "request 15", "end accepted"}));
}

TEST_F(HeadlessLinkTest, AListenerThatLeftIsToldNothingMore) {
  Send(ReadSerial);
  ASSERT_TRUE(WaitEnds(1));
  link_->Tap().Unsubscribe(&listener_);
  EXPECT_FALSE(link_->Tap().Listened());
  Send(ReadSerial);
  ASSERT_TRUE(RunUntil([&] { return serial_replies_ == 2; }, 2s));
  QCoreApplication::processEvents();
  EXPECT_EQ(listener_.order.size(), 2u);
}

}  // namespace
