// The device link's logic against the simulated meters in memory, on the test's clock
// (tests/support/simulated_link.h), wired as the window wires it: its boxes for a failed
// exchange and for an error in a step, its reply routes. Reply reception under the
// silence time-out, the reply check and the routing: every span is timed on that clock,
// exactly, and a test takes milliseconds of the machine's time whatever it lets pass on
// the line. What only a real port shows (the serial transport's reads and deaf waits, a
// time-out in real time, a line unplugged) stays on a pseudo-terminal with orlenta-sim
// (reception_test.cpp).
//
// A box opened by the link runs its own event loop inside the clock's, until the
// watcher answers it: time on the test's clock stands still meanwhile unless the test
// lets it pass from the box's loop (OnBoxOpen).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/DeviceLink.h"
#include "protocol/command_names.h"
#include "protocol/reply.h"
#include "tests/support/box_watcher.h"
#include "tests/support/recording_routes.h"
#include "tests/support/simulated_link.h"
#include "ui/LinkBoxes.h"

using namespace orlenta;
using namespace std::chrono_literals;
using orlenta::testing::BoxWatcher;

namespace {

class ReceptionLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AttachWindowFrontEnd(link_);
    recorded_.on_step = [this](const std::string&) {
      frames_.push_back(recorded_.replies.back());
      timer_running_at_handover_ = link_.Timer_Out.isActive();
      handed_over_us_ = NowUs();
    };
    link_.SetRoutes(recorded_.routes);
    QObject::connect(&link_.ComPort, &TComPort::Trigger, [this] { last_byte_us_ = link_.ComPort.LastReceivedUs(); });
    boxes_.OnBox([this](const orlenta::testing::SeenBox&) {
      box_us_.push_back(NowUs());
      bytes_at_box_.push_back(link_.ComPort.BytesWaiting());
      if (on_box_open_) on_box_open_();
    });
  }

  void SendCommand(TCmd cmd, std::vector<std::uint8_t> payload = {}) {
    query_.SetCommand(cmd);
    for (auto b : payload) query_.AddByte(b);
    query_.Send();
  }

  // Lets the test's clock run until done holds, or until `limit` has passed on it.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return line_.RunUntil(done, limit);
  }
  // Lets this much time pass on the test's clock.
  void RunFor(std::chrono::milliseconds span) { line_.Advance(span); }
  std::int64_t NowUs() { return line_.Clock().NowUs(); }

  bool Idle() const { return !link_.Timer_Out.isActive() && !link_.Worker()->Busy(); }

  void Sim(const std::string& line) { ASSERT_EQ(line_.Command(line).rfind("ok", 0), 0u) << line; }

  // Runs in the box's own event loop when a box opens, before the watcher answers it.
  void OnBoxOpen(std::function<void()> run) { on_box_open_ = std::move(run); }

  // Made before the line and gone after it: the line settles as it goes, and whatever
  // it hands over then still finds its routes and its box answered.
  orlenta::testing::RecordingRoutes recorded_;
  std::vector<std::string>& steps_ = recorded_.steps;
  std::vector<std::vector<std::uint8_t>> frames_;
  bool timer_running_at_handover_ = true;
  std::int64_t handed_over_us_ = 0;        // on the test's clock, when the last step took its reply
  std::int64_t last_byte_us_ = 0;          // when the last byte came
  std::vector<std::int64_t> box_us_;       // when each box opened
  std::vector<std::size_t> bytes_at_box_;  // the bytes waiting in the port then
  std::function<void()> on_box_open_;
  BoxWatcher boxes_;

  orlenta::testing::SimulatedLink line_{std::vector<std::string>{}};
  TQuery& query_ = line_.Query();
  TDeviceLink& link_ = line_.Link();
};

TEST_F(ReceptionLogicTest, CompleteReplyIsHandledAtOnceWithTheTimeoutStopped) {
  const std::int64_t sent_us = NowUs();
  SendCommand(ReadSerial);
  ASSERT_TRUE(RunUntil([&] { return !steps_.empty(); }, 900ms));
  EXPECT_LT(handed_over_us_ - sent_us, 900'000);
  // At once: the step has the reply at the moment its last byte came.
  EXPECT_EQ(handed_over_us_, last_byte_us_);
  EXPECT_EQ(steps_, std::vector<std::string>{"serial"});
  EXPECT_FALSE(timer_running_at_handover_);
  ASSERT_EQ(frames_[0].size(), 9u);
  EXPECT_EQ(frames_[0][2], 0x44);
  // And nothing follows: no "no answer" a second later.
  RunFor(1300ms);
  EXPECT_TRUE(boxes_.Seen().empty());
  EXPECT_TRUE(Idle());
}

TEST_F(ReceptionLogicTest, TrickledReplyIsWaitedForAsLongAsItTakes) {
  Sim("fault trickle 300 next 1");  // 9 bytes, 300 ms apart: well over the one-second time-out in all
  const std::int64_t sent_us = NowUs();
  SendCommand(ReadSerial);
  ASSERT_TRUE(RunUntil([&] { return !steps_.empty() || !boxes_.Seen().empty(); }, 6000ms));
  // Eight gaps of 300 ms between the first byte and the last, and the step has the
  // reply as its last byte comes.
  EXPECT_GE(handed_over_us_ - sent_us, 2'400'000);
  EXPECT_EQ(handed_over_us_, last_byte_us_);
  EXPECT_EQ(steps_, std::vector<std::string>{"serial"});
  EXPECT_TRUE(boxes_.Seen().empty());
}

// The silence is counted from the last byte that came, not from the request.
TEST_F(ReceptionLogicTest, ACutShortReplyEndsOneSecondAfterItsLastByte) {
  Sim("fault delay 600 next 1");
  Sim("fault short 3 next 1");
  const std::int64_t sent_us = NowUs();
  SendCommand(ReadSerial);
  ASSERT_TRUE(RunUntil([&] { return !boxes_.Seen().empty(); }, 4000ms));
  ASSERT_EQ(boxes_.Seen().size(), 1u);
  EXPECT_GE(box_us_[0] - sent_us, 1'550'000);
  EXPECT_LT(box_us_[0] - sent_us, 3'000'000);
  // To the microsecond on the test's clock: one time-out after the last of the bytes
  // that came, and all of them came.
  EXPECT_EQ(box_us_[0] - last_byte_us_, std::chrono::microseconds(kReplyTimeout).count());
  EXPECT_EQ(bytes_at_box_[0], kCommands[ReadSerial].AnsLen - 3u);
  EXPECT_EQ(boxes_.Seen()[0].text, QStringLiteral("Прибор не отвечает "));
  EXPECT_TRUE(steps_.empty());
}

struct FaultCase {
  const char* fault;
  const char* box;  // the box shown, or "" when the reply is used
};

class ReplyFaults : public ReceptionLogicTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ReplyFaults, EndAsTheLineDeserves) {
  Sim(std::string("fault ") + GetParam().fault + " next 1");
  SendCommand(ReadBrightness);
  ASSERT_TRUE(RunUntil([&] { return !steps_.empty() || !boxes_.Seen().empty(); }, 3000ms));
  RunFor(200ms);
  if (*GetParam().box) {
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    EXPECT_EQ(boxes_.Seen()[0].text, QString::fromUtf8(GetParam().box));
    EXPECT_TRUE(steps_.empty());
  } else {
    EXPECT_TRUE(boxes_.Seen().empty());
    EXPECT_EQ(steps_, std::vector<std::string>{"brightness"});
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ReplyFaults,
                         ::testing::Values(FaultCase{"crc", "Ошибка контрольной суммы ! "},
                                           FaultCase{"short 2", "Прибор не отвечает "},
                                           FaultCase{"garbage 3", "Ошибка контрольной суммы ! "},
                                           FaultCase{"otheraddr", ""}, FaultCase{"extra 4", ""},
                                           FaultCase{"delay 600", ""}));

TEST_F(ReceptionLogicTest, ReplyFromAnotherAddressIsTakenOnItsCrc) {
  Sim("fault otheraddr next 1");
  SendCommand(ReadAddress);
  ASSERT_TRUE(RunUntil([&] { return !steps_.empty(); }, 2000ms));
  EXPECT_NE(ReplyAddress(frames_[0].data()), query_.Adr);
}

// The meter answers a request after the tool gave up on it, while the next request is on
// the line: that late frame, whole and intact but of another command, is not the reply.
// Shorter than the reply awaited or longer, coming at the wire's pace as on a real line:
// its first bytes are not this request's reply however many of them are in. It is
// passed over whole, and the real reply taken after it.
TEST_F(ReceptionLogicTest, ALateReplyToAnEarlierRequestIsPassedOverAndTheRealReplyTaken) {
  const struct {
    TCmd late;
    std::vector<std::uint8_t> payload;
  } cases[] = {{ReadAddress, {}}, {ReadParamInfo, {1}}};  // 5 and 12 bytes; 6 are awaited
  for (const auto& c : cases) {
    SCOPED_TRACE(CommandName(c.late));
    const std::size_t boxes = boxes_.Seen().size();
    steps_.clear();
    frames_.clear();
    Sim("fault delay 1150 cmd " + std::string(CommandName(c.late)) + " next 1");
    SendCommand(c.late, c.payload);
    ASSERT_TRUE(RunUntil([&] { return boxes_.Seen().size() == boxes + 1 && Idle(); }, 3000ms));
    EXPECT_EQ(boxes_.Seen().back().text, "Прибор не отвечает ");
    SendCommand(ReadBrightness);
    ASSERT_TRUE(RunUntil([&] { return !steps_.empty(); }, 3000ms));
    EXPECT_EQ(steps_, std::vector<std::string>{"brightness"});
    EXPECT_EQ(frames_[0][2], 0x43);
    RunFor(2000ms);
    EXPECT_EQ(boxes_.Seen().size(), boxes + 1);
    EXPECT_EQ(steps_.size(), 1u);
  }
}

// Here the extra bytes come after the reply one by one, at the wire's pace, and fewer
// than a reply's length (6): left in the port, they and the next reply's first byte would
// make one. Seven of them, more than a reply, come with the reply in one read on the
// pseudo-terminal (reception_test.cpp); at the wire's pace six of those would be taken
// as a reply of their own once the exchange is over.
TEST_F(ReceptionLogicTest, LeftoverBytesOfAnEarlierExchangeNeverReachTheNextReply) {
  constexpr std::size_t kExtra = 5;
  static_assert(kExtra < kCommands[ReadMinSetpoint].AnsLen);
  Sim("fault extra " + std::to_string(kExtra) + " next 1");
  SendCommand(ReadMaxSetpoint);
  ASSERT_TRUE(RunUntil([&] { return steps_.size() == 1; }, 2000ms));
  // The extra bytes sit in the port until the next request empties it.
  ASSERT_TRUE(RunUntil([&] { return link_.ComPort.BytesWaiting() == kExtra; }, 1000ms));
  SendCommand(ReadMinSetpoint);
  ASSERT_TRUE(RunUntil([&] { return steps_.size() == 2; }, 2000ms));
  EXPECT_EQ(steps_[1], "min");
  EXPECT_EQ(frames_[1][2], 0x47);
  EXPECT_TRUE(boxes_.Seen().empty());
}

// "No answer" is shown for two seconds, and the late reply comes meanwhile: the test's
// clock is let pass from within the box's own event loop, as time passes for a user who
// reads it.
TEST_F(ReceptionLogicTest, WhileTheBoxIsOpenALateReplyStartsNoSecondPass) {
  Sim("fault delay 1500 next 1");  // the reply comes while "no answer" is shown
  std::size_t waiting_while_open = 0;
  std::int64_t reply_came_us = 0;
  bool still_open = false;
  std::size_t steps_while_open = 0;
  OnBoxOpen([&] {
    RunFor(2000ms);
    waiting_while_open = link_.ComPort.BytesWaiting();
    reply_came_us = last_byte_us_;
    still_open = boxes_.BoxOpen();
    steps_while_open = steps_.size();
  });
  SendCommand(ReadAddress);
  ASSERT_TRUE(RunUntil([&] { return !boxes_.Seen().empty(); }, 3000ms));
  ASSERT_EQ(box_us_.size(), 1u);
  // The whole reply came while the box was open, and no step took it then.
  EXPECT_TRUE(still_open);
  EXPECT_GE(waiting_while_open, 5u);
  EXPECT_GT(reply_came_us, box_us_[0]);
  EXPECT_LT(reply_came_us, box_us_[0] + 2'000'000);
  EXPECT_EQ(steps_while_open, 0u);
  // Nor after it closed: the reply is still in the port.
  ASSERT_GE(link_.ComPort.BytesWaiting(), 5u);
  ASSERT_FALSE(boxes_.BoxOpen());
  RunFor(1500ms);
  EXPECT_EQ(boxes_.Seen().size(), 1u);
  EXPECT_TRUE(steps_.empty());
  EXPECT_TRUE(Idle());
}

TEST_F(ReceptionLogicTest, StopTrafficDropsTheWaitingRequest) {
  Sim("fault noreply next 1");
  SendCommand(ReadAddress);
  RunFor(300ms);
  link_.StopReception();
  RunFor(1500ms);
  EXPECT_TRUE(boxes_.Seen().empty());
  EXPECT_TRUE(Idle());
}

TEST_F(ReceptionLogicTest, AnErrorInAReplyStepIsShownAndTheWorkerGoesOn) {
  TReplyRoutes routes;
  routes.AddressReply = [](TReplyBytes) { throw std::runtime_error("'12a' is not a valid integer value"); };
  routes.BrightnessReply = [this](TReplyBytes) { steps_.push_back("brightness"); };
  link_.SetRoutes(routes);
  SendCommand(ReadAddress);
  ASSERT_TRUE(RunUntil([&] { return !boxes_.Seen().empty(); }, 2000ms));
  EXPECT_EQ(boxes_.Seen()[0].title, QStringLiteral("ORLENTA"));
  EXPECT_EQ(boxes_.Seen()[0].text, QStringLiteral("'12a' is not a valid integer value."));
  SendCommand(ReadBrightness);
  ASSERT_TRUE(RunUntil([&] { return !steps_.empty(); }, 2000ms));
}

}  // namespace
