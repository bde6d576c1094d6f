// The worker under stress, through the real window against the simulated meter:
// replies arrive at random moments around the reply time-out while requests are
// replaced by start/stop storms of the readings cycle, page switches and reads
// on the "Параметры" page. Every reply routed belongs to the request on the
// line, every exchange ends once, and afterwards the line still serves. Run
// under ThreadSanitizer in CI.
//
// The meter is in memory and the program on a test's clock: the storm's 20 s and every
// moment in it are the line's time, so that each reply lands where its delay puts it,
// around the time-out, and every run sees the same storm. The reply worker still runs
// on a thread of its own. The line in memory is paced: a request that replaces another
// while a late reply streams in leaves the reply's tail to come after it, as on a real
// wire, and the reply then awaited is judged on those bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "config/ParamsPage.h"
#include "protocol/frame.h"
#include "tests/support/app_fixture.h"

using namespace orlenta;
using namespace std::chrono_literals;

namespace {

// Sees every exchange in order: a reply taken must answer the request written
// last, with its code and address, and no request ends twice.
struct ExchangeAudit : TExchangeListener {
  void RequestWritten(const TRequestWritten &r) override {
    ++requests;
    code = r.Bytes.at(2);
    address = r.Adr;
    ended = false;
  }
  void ExchangeEnded(const TExchangeEnd &e) override {
    if (!e.Requested) return;
    ++ends;
    if (ended) ++doubled;
    ended = true;
    if (e.Outcome != TOutcome::Accepted) return;
    ++accepted;
    if (e.Reply.size() < kFrameOverhead || e.Reply[2] != code || AddressAt(e.Reply.data()) != address) ++foreign;
  }
  // Bytes that came while no exchange was open, or a whole late reply to an earlier one.
  void StrayBytes(const TStrayBytes &) override { ++strays; }

  int requests = 0, ends = 0, accepted = 0, doubled = 0, foreign = 0, strays = 0;
  std::uint8_t code = 0;
  std::uint16_t address = 0;
  bool ended = true;
};

class LinkStressTest : public orlenta::testing::AppFixture {
 protected:
  // Every reply step checks, as it runs, that the reply in hand answers the
  // request on the line.
  void WatchRoutes() {
    TReplyRoutes routes = z_->Link.Routes();
    for (TReplyStep *step :
         {&routes.AddressReply, &routes.BrightnessReply, &routes.ParamInfoPageReply, &routes.InfoTextReply,
          &routes.SerialReply, &routes.MinSetpointReply, &routes.MaxSetpointReply, &routes.OutputLevelReply,
          &routes.ValueReply, &routes.ParamInfoReply}) {
      *step = [this, inner = *step](TReplyBytes reply) {
        const TQuery &q = *z_->Query();
        ++routed_;
        if (reply[2] != q.Code || AddressAt(reply.data()) != q.Adr) ++routed_foreign_;
        inner(reply);
      };
    }
    z_->Link.SetRoutes(std::move(routes));
  }

  void StartCycle() {
    z_->ToolButton1Click();
    z_->BitBtn1->click();
  }

  int routed_ = 0;
  int routed_foreign_ = 0;
};

TEST_F(LinkStressTest, RepliesAroundTheTimeOutWhileRequestsAreReplaced) {
  StartOnSimulatedLine();
  boxes_.SetHold(0);
  ExchangeAudit audit;
  z_->Link.Tap().Subscribe(&audit);
  WatchRoutes();
  z_->Edit1->setText("0");
  z_->CheckBox2->setChecked(true);
  z_->CheckBox3->setChecked(true);

  std::mt19937 random(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const TSteadyTime storm = clock_->Now();
  int actions = 0;
  while (clock_->Now() - storm < 20s) {
    if (actions++ % 8 == 0) {
      // The next replies come early, or just before or just after the time-out.
      Sim("clear");
      const int delay = pick(0, 2) == 0 ? pick(0, 200) : pick(900, 1100);
      Sim("fault delay " + std::to_string(delay));
    }
    switch (pick(0, 4)) {
      case 0:
        StartCycle();
        break;
      case 1:
        z_->BitBtn2->click();
        break;
      case 2:
        z_->ToolButton2Click();
        break;
      case 3:
        if (z_->PageControl1->currentWidget() == z_->TabPar) {
          QPushButton *reads[] = {z_->TabPar->BitBtn5, z_->TabPar->BitBtn3, z_->TabPar->BitBtn9, z_->TabPar->BitBtn13,
                                  z_->TabPar->BitBtn7};
          reads[pick(0, 4)]->click();
        }
        break;
      default:
        z_->ToolButton1Click();
        break;
    }
    clock_->Advance(std::chrono::milliseconds(pick(0, 60)));
  }

  // Afterwards the line serves as before: the cycle runs and a read is
  // answered.
  Sim("clear");
  z_->BitBtn2->click();
  ASSERT_TRUE(WaitIdle(5000));
  // The storm's last late replies have gone out: the wire is quiet again.
  ASSERT_TRUE(Until([&] { return !line_->Simulator().NextDeadline(); }, 5s));
  int shown = 0;
  QObject::connect(z_.get(), &Tz::ValueShown, [&] { ++shown; });
  StartCycle();
  EXPECT_TRUE(Until([&] { return shown >= 4; }, 8s)) << shown;
  z_->BitBtn2->click();
  ASSERT_TRUE(WaitIdle(5000));
  z_->ToolButton2Click();
  const int accepted_before = audit.accepted;
  z_->TabPar->BitBtn5->click();
  EXPECT_TRUE(Until([&] { return audit.accepted > accepted_before; }, 5s));
  ASSERT_TRUE(WaitIdle(5000));
  z_->Link.Tap().Unsubscribe(&audit);

  EXPECT_GT(audit.requests, 20);
  EXPECT_GT(routed_, 10);
  EXPECT_EQ(routed_foreign_, 0);
  EXPECT_EQ(audit.foreign, 0);
  EXPECT_EQ(audit.doubled, 0);
  EXPECT_LE(audit.ends, audit.requests);
  // Replies did land once their exchange was over: the storm was one of late replies.
  EXPECT_GT(audit.strays, 10);
}

}  // namespace
