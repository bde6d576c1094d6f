// Requests with completions on a line of two simulated meters (5 and 7): the order
// given, one completion each, a bounded queue, a waiting request taken back and the one
// on the line given up, and replies matched to their meter.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "link/DeviceLink.h"
#include "link/RequestQueue.h"
#include "protocol/frame.h"
#include "protocol/reply.h"
#include "tests/support/simulated_link.h"

using namespace orlenta;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kTimeout = 300ms;

struct TTold {
  std::string Name;
  TCompletion End;
};

struct TStrays : TExchangeListener {
  std::vector<TBytes> Frames;
  int Requests = 0;
  void RequestWritten(const TRequestWritten&) override { ++Requests; }
  void StrayBytes(const TStrayBytes& e) override { Frames.push_back(e.Bytes); }
  // What came, in one piece: the bytes of one frame may come in several notifications.
  TBytes All() const {
    TBytes all;
    for (const TBytes& b : Frames) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
  std::size_t Count() const { return All().size(); }
};

class RequestQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = &line_.Link();
    link_->Tap().Subscribe(&strays_);
    // The routes and the sink must hear nothing of a queue's exchanges.
    link_->SetOutcomeSink([this](TOutcome) { ++routed_; });
    TReplyRoutes routes;
    routes.SerialReply = [this](TReplyBytes) { ++routed_; };
    link_->SetRoutes(routes);
    queue_ = std::make_unique<TRequestQueue>(*link_, 2);
  }
  void TearDown() override {
    queue_.reset();
    link_->Tap().Unsubscribe(&strays_);
  }

  // Submits a request whose completion is written down under a name.
  TRequestQueue::Id Ask(const std::string& name, TRequest request) {
    request.Timeout = kTimeout;
    return queue_->Submit(std::move(request), [this, name](const TCompletion& end) { told_.push_back({name, end}); });
  }
  TRequestQueue::Id AskSerial(const std::string& name, std::uint16_t address,
                              TReplyMatch match = TReplyMatch::AddressAndCode) {
    TRequest request = TRequest::Of(address, ReadSerial);
    request.Match = match;
    return Ask(name, std::move(request));
  }
  bool WaitTold(std::size_t n) {
    return line_.RunUntil([&] { return told_.size() >= n; });
  }
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return line_.RunUntil(done, limit);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TTold& t : told_) names.push_back(t.Name);
    return names;
  }
  void Sim(const std::string& line) { ASSERT_EQ(line_.Command(line).rfind("ok", 0), 0u) << line; }
  int Serial(std::uint16_t address) { return line_.Field(address, "serial"); }

  orlenta::testing::SimulatedLink line_{{"--address", "5", "--address", "7"}, kTimeout};
  TDeviceLink* link_ = nullptr;
  std::unique_ptr<TRequestQueue> queue_;
  TStrays strays_;
  std::vector<TTold> told_;
  int routed_ = 0;
};

TEST_F(RequestQueueTest, RequestsGoOutInTheOrderGivenEachToldOnceWithItsReply) {
  AskSerial("a5", 5);
  AskSerial("b7", 7);
  AskSerial("c5", 5);
  ASSERT_TRUE(WaitTold(3));
  RunUntil([] { return false; }, 100ms);  // nothing more comes
  EXPECT_EQ(Names(), (std::vector<std::string>{"a5", "b7", "c5"}));
  const std::uint16_t addresses[] = {5, 7, 5};
  for (std::size_t i = 0; i < told_.size(); ++i) {
    const TCompletion& end = told_[i].End;
    EXPECT_EQ(end.Outcome, TOutcome::Accepted) << told_[i].Name;
    ASSERT_EQ(end.Reply.size(), 9u);
    EXPECT_EQ(AddressAt(end.Reply.data()), addresses[i]);
    EXPECT_EQ(ReplySerial(end.Reply.data()).Serial, Serial(addresses[i]));
    EXPECT_GT(end.ResponseUs, 0);
    EXPECT_LT(end.ResponseUs, 300'000);
  }
  EXPECT_EQ(routed_, 0);
  EXPECT_FALSE(queue_->OnLine());
}

TEST_F(RequestQueueTest, AFullQueueRefusesWithAClearErrorAndLosesNothing) {
  AskSerial("on-line", 5);
  AskSerial("waiting-1", 7);
  AskSerial("waiting-2", 5);
  EXPECT_EQ(queue_->Waiting(), 2u);
  // Told before Submit returns, with nothing queued.
  EXPECT_EQ(AskSerial("refused", 7), 0u);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].Name, "refused");
  EXPECT_EQ(told_[0].End.Outcome, TOutcome::QueueFull);
  EXPECT_EQ(told_[0].End.Detail, "the line's queue is full: 2 requests wait for it");
  EXPECT_EQ(queue_->Waiting(), 2u);

  ASSERT_TRUE(WaitTold(4));
  EXPECT_EQ(Names(), (std::vector<std::string>{"refused", "on-line", "waiting-1", "waiting-2"}));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(told_[i].End.Outcome, TOutcome::Accepted) << told_[i].Name;
  EXPECT_EQ(strays_.Requests, 3);
}

TEST_F(RequestQueueTest, AWaitingRequestTakenBackIsToldOnceAndNeverSent) {
  AskSerial("first", 5);
  const TRequestQueue::Id second = AskSerial("second", 7);
  AskSerial("third", 5);
  EXPECT_TRUE(queue_->Cancel(second));
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].Name, "second");
  EXPECT_EQ(told_[0].End.Outcome, TOutcome::Cancelled);
  EXPECT_FALSE(queue_->Cancel(second));  // not twice

  ASSERT_TRUE(WaitTold(3));
  RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(Names(), (std::vector<std::string>{"second", "first", "third"}));
  EXPECT_EQ(strays_.Requests, 2);
}

// Given up on the line: told at once, once; its late reply is stray bytes for the tap
// and reaches nobody, and the line serves the next request.
TEST_F(RequestQueueTest, TheRequestOnTheLineAbandonedIsToldOnceAndItsLateReplyIsStray) {
  Sim("fault delay 150 next 1");
  const TRequestQueue::Id first = AskSerial("abandoned", 5);
  ASSERT_TRUE(queue_->OnLine());
  EXPECT_FALSE(queue_->Abandon(first + 1));
  EXPECT_TRUE(queue_->Abandon(first));
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].End.Outcome, TOutcome::Cancelled);
  ASSERT_TRUE(RunUntil([&] { return strays_.Count() >= 9; }, 3s));
  ASSERT_EQ(strays_.Count(), 9u);
  EXPECT_EQ(AddressAt(strays_.All().data()), 5);
  EXPECT_EQ(told_.size(), 1u);
  EXPECT_EQ(routed_, 0);  // a late reply of one's own is no reply for the window's steps

  AskSerial("next", 7);
  ASSERT_TRUE(WaitTold(2));
  EXPECT_EQ(told_[1].End.Outcome, TOutcome::Accepted);
}

// A reply from another meter, whole and with a right CRC, answers a request that asked
// for its own meter's reply with nothing: stray bytes, and the wait goes on to the
// time-out. The window's rule takes it.
TEST_F(RequestQueueTest, AReplyFromAnotherAddressIsTakenOnlyUnderTheCrcRule) {
  const struct {
    TReplyMatch match;
    TOutcome outcome;
    std::size_t strays;
  } cases[] = {{TReplyMatch::AddressAndCode, TOutcome::NoAnswer, 9}, {TReplyMatch::CrcOnly, TOutcome::Accepted, 0}};
  for (const auto& c : cases) {
    told_.clear();
    strays_.Frames.clear();
    Sim("fault otheraddr 9 next 1");
    AskSerial("other", 7, c.match);
    ASSERT_TRUE(WaitTold(1));
    EXPECT_EQ(told_[0].End.Outcome, c.outcome);
    EXPECT_EQ(strays_.Count(), c.strays);
    if (c.outcome == TOutcome::Accepted) {
      EXPECT_EQ(AddressAt(told_[0].End.Reply.data()), 9);
    }
  }
}

// Meter 5 answers after its time-out, while the request to meter 7 waits for its own,
// later reply: of the same command and length, with a right CRC, it is not meter 7's.
TEST_F(RequestQueueTest, ALateReplyOfOneMeterIsNeverCreditedToAnother) {
  Sim("fault delay 500 address 5 next 1");
  Sim("fault delay 250 address 7 next 1");
  AskSerial("five", 5);
  AskSerial("seven", 7);
  ASSERT_TRUE(WaitTold(2));
  EXPECT_EQ(told_[0].End.Outcome, TOutcome::NoAnswer);
  ASSERT_EQ(told_[1].End.Outcome, TOutcome::Accepted);
  EXPECT_EQ(AddressAt(told_[1].End.Reply.data()), 7);
  EXPECT_EQ(ReplySerial(told_[1].End.Reply.data()).Serial, Serial(7));
  ASSERT_EQ(strays_.Count(), 9u);
  EXPECT_EQ(AddressAt(strays_.All().data()), 5);
}

// WriteAddress: the meter answers from its new address, and the reply is matched on it;
// one that answers from the old address has taken the new one all the same. A reply
// from a third address is another meter's.
TEST_F(RequestQueueTest, TheReplyToAnAddressWriteIsMatchedOnTheNewAddress) {
  const struct {
    const char* fault;  // how the meter answers; empty: from its old address
    std::uint16_t from;
    TOutcome outcome;
  } cases[] = {{"fault otheraddr 300 next 1", 300, TOutcome::Accepted},
               {"", 7, TOutcome::Accepted},
               {"fault otheraddr 9 next 1", 9, TOutcome::NoAnswer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    told_.clear();
    strays_.Frames.clear();
    if (*c.fault) Sim(c.fault);
    TBytes payload(2);
    PutAddress(payload.data(), 300);
    Ask("moved", TRequest::Of(7, WriteAddress, payload));
    ASSERT_TRUE(WaitTold(1));
    EXPECT_EQ(told_[0].End.Outcome, c.outcome);
    EXPECT_EQ(line_.Field(300, "address"), 300);
    if (c.outcome == TOutcome::Accepted) {
      EXPECT_EQ(AddressAt(told_[0].End.Reply.data()), c.from);
      EXPECT_EQ(strays_.Count(), 0u);
    } else {
      EXPECT_EQ(strays_.Count(), 6u);
    }
    Sim("set address 7 300");  // back where it was
  }
}

TEST_F(RequestQueueTest, APortThatWillNotOpenIsToldToEachRequestAndNothingThrows) {
  Sim("hangup");
  AskSerial("first", 5);
  AskSerial("second", 7);
  ASSERT_TRUE(WaitTold(2));
  for (const TTold& t : told_) {
    EXPECT_EQ(t.End.Outcome, TOutcome::PortError) << t.Name;
    EXPECT_EQ(t.End.Detail,
              "Cannot open serial port simulated: the device does not exist. Check that the converter is plugged in.");
  }
  EXPECT_EQ(routed_, 0);
}

// Traffic stopped while a request is on the line: it is told Cancelled, and the line
// goes on with those that wait.
TEST_F(RequestQueueTest, TrafficStoppedTellsTheRequestOnTheLineCancelled) {
  Sim("fault delay 100 next 1");
  AskSerial("stopped", 5);
  AskSerial("after", 7);
  link_->StopReception();
  ASSERT_TRUE(WaitTold(2));
  EXPECT_EQ(Names(), (std::vector<std::string>{"stopped", "after"}));
  EXPECT_EQ(told_[0].End.Outcome, TOutcome::Cancelled);
  EXPECT_EQ(told_[1].End.Outcome, TOutcome::Accepted);
  EXPECT_EQ(AddressAt(told_[1].End.Reply.data()), 7);
}

}  // namespace
