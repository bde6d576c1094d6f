// The line cycle against simulated meters 1, 2 and 3 on one line: the order of its
// requests, the values with their meters' codes, a meter gone silent offline after the
// failures in a row and then asked only once a retry period, back after one good read,
// and a late reply of one meter never credited to another. The meters are in memory
// and the line on a test's clock (tests/support/simulated_link.h): a retry period passes
// in microseconds, and every run sees the same order of events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "device/LineCycle.h"
#include "link/DeviceLink.h"
#include "link/RequestQueue.h"
#include "tests/support/simulated_link.h"

using namespace orlenta;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kTimeout = 150ms;
constexpr std::chrono::milliseconds kRetry = 1000ms;

// A request as the tap saw it: command, meter, parameter (0 for none).
using TAsked = std::tuple<TCmd, std::uint16_t, int>;

struct TRequestLog : TExchangeListener {
  std::vector<TAsked> Asked;
  std::size_t Stray = 0;
  void StrayBytes(const TStrayBytes& e) override { Stray += e.Bytes.size(); }
  void RequestWritten(const TRequestWritten& r) override {
    Asked.emplace_back(static_cast<TCmd>(r.CmdNo), r.Adr, r.Bytes.size() > 5 ? r.Bytes[3] : 0);
  }
};

class LineCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sim("set params 2 2");
    link_ = &line_.Link();
    link_->Tap().Subscribe(&log_);
    queue_ = std::make_unique<TRequestQueue>(*link_);
    cycle_ = std::make_unique<TLineCycle>(*queue_, std::vector<TLineMeter>{{1, {}}, {2, {}}, {3, {}}},
                                          TLineCycle::TOptions{3, kRetry, kTimeout}, [] { return 0ms; });
    QObject::connect(cycle_.get(), &TLineCycle::ValueRead, [this](const TMeterValue& v) { values_.push_back(v); });
    QObject::connect(cycle_.get(), &TLineCycle::StateChanged,
                     [this](std::uint16_t address, TMeterState state) { states_.emplace_back(address, state); });
    QObject::connect(
        cycle_.get(), &TLineCycle::MeterIdentified,
        [this](std::uint16_t address, const TMeterIdentity& identity) { identities_.emplace_back(address, identity); });
    QObject::connect(cycle_.get(), &TLineCycle::ParameterAnswering,
                     [this](std::uint16_t address, std::uint8_t param, bool answering) {
                       answering_.emplace_back(address, param, answering);
                     });
  }
  void TearDown() override {
    cycle_.reset();
    queue_.reset();
    link_->Tap().Unsubscribe(&log_);
  }

  void Sim(const std::string& line) { ASSERT_EQ(line_.Command(line).rfind("ok", 0), 0u) << line; }
  int Field(std::uint16_t address, const std::string& name) { return line_.Field(address, name); }
  // Lets the line's clock run until done holds, or until `limit` has passed on it.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return line_.RunUntil(done, limit);
  }
  // The time on the line's clock.
  TSteadyTime Now() { return line_.Clock().Now(); }
  std::size_t ValuesOf(std::uint16_t address) const {
    std::size_t n = 0;
    for (const TMeterValue& v : values_) n += v.Address == address ? 1 : 0;
    return n;
  }
  std::size_t AskedOf(std::uint16_t address, std::size_t from = 0) const {
    std::size_t n = 0;
    for (std::size_t i = from; i < log_.Asked.size(); ++i) n += std::get<1>(log_.Asked[i]) == address ? 1 : 0;
    return n;
  }
  std::size_t Asked(const TAsked& request, std::size_t from = 0) const {
    return static_cast<std::size_t>(std::count(log_.Asked.begin() + static_cast<std::ptrdiff_t>(from), log_.Asked.end(), request));
  }
  std::size_t ValuesOf(std::uint16_t address, std::uint8_t param, std::size_t from = 0) const {
    std::size_t n = 0;
    for (std::size_t i = from; i < values_.size(); ++i) n += values_[i].Address == address && values_[i].Param == param;
    return n;
  }

  orlenta::testing::SimulatedLink line_{{"--address", "1", "--address", "2", "--address", "3"}, kTimeout};
  TDeviceLink* link_ = nullptr;
  std::unique_ptr<TRequestQueue> queue_;
  std::unique_ptr<TLineCycle> cycle_;
  TRequestLog log_;
  std::vector<TMeterValue> values_;
  std::vector<std::pair<std::uint16_t, TMeterState>> states_;
  std::vector<std::pair<std::uint16_t, TMeterIdentity>> identities_;
  std::vector<std::tuple<std::uint16_t, std::uint8_t, bool>> answering_;
};

TEST_F(LineCycleTest, MeterByMeterWhoItIsAndItsCharacteristicsFirstThenItsValues) {
  cycle_->Start();
  // Two rounds: 3 + 3 + 2 values in each.
  ASSERT_TRUE(RunUntil([&] { return values_.size() >= 16; }, 10s));
  cycle_->Stop();

  std::vector<TAsked> expected;
  for (std::uint16_t meter : {1, 2, 3}) {
    const int params = meter == 2 ? 2 : 3;
    expected.emplace_back(ReadSerial, meter, 0);
    for (int p = 1; p <= params; ++p) expected.emplace_back(ReadParamInfo, meter, p);
    for (int p = 1; p <= params; ++p) expected.emplace_back(ReadValue, meter, p);
  }
  for (std::uint16_t meter : {1, 2, 3})
    for (int p = 1; p <= (meter == 2 ? 2 : 3); ++p) expected.emplace_back(ReadValue, meter, p);
  ASSERT_GE(log_.Asked.size(), expected.size());
  EXPECT_EQ(std::vector<TAsked>(log_.Asked.begin(), log_.Asked.begin() + expected.size()), expected);

  for (const TMeterValue& v : values_) {
    SCOPED_TRACE("meter " + std::to_string(v.Address) + " parameter " + std::to_string(v.Param));
    const std::string n = std::to_string(v.Param);
    EXPECT_EQ(v.Unit, Field(v.Address, "unit" + n));
    EXPECT_EQ(v.Dp, Field(v.Address, "dp" + n));
    EXPECT_GE(v.Value, 0.0);
    EXPECT_LE(v.Value, std::stod(line_.Line().State(v.Address).at("scale" + n)));
    // Stamped with the time of day on the line's clock.
    EXPECT_LT(std::abs(v.Time.secsTo(QDateTime::fromMSecsSinceEpoch(line_.Clock().WallMs(), Qt::UTC))), 60);
    EXPECT_GT(v.ResponseUs, 0);
  }
  ASSERT_EQ(identities_.size(), 3u);
  for (const auto& [address, identity] : identities_) {
    EXPECT_EQ(identity.Serial, Field(address, "serial"));
    EXPECT_EQ(identity.Year, Field(address, "year"));
    EXPECT_EQ(identity.ParamCount, address == 2 ? 2 : 3);
  }
  EXPECT_EQ(states_, (std::vector<std::pair<std::uint16_t, TMeterState>>{
                         {1, TMeterState::Online}, {2, TMeterState::Online}, {3, TMeterState::Online}}));
}

// Meter 2 goes silent: offline after three failures in a row, then asked once a retry
// period, so that the others lose at most one time-out a period; made to answer again,
// it is online after one good read and polled as before.
TEST_F(LineCycleTest, ASilentMeterGoesOfflineCostsOneTimeOutAPeriodAndComesBack) {
  cycle_->Start();
  ASSERT_TRUE(RunUntil([&] { return values_.size() >= 8; }, 10s));
  Sim("fault noreply address 2");
  ASSERT_TRUE(RunUntil([&] { return cycle_->State(2) == TMeterState::Offline; }, 10s));
  // Three requests to it failed in a row before it was given up.
  const std::size_t offline_at = log_.Asked.size();

  const TSteadyTime watched = Now();
  const std::size_t values_then = values_.size();
  RunUntil([] { return false; }, 3 * kRetry + 200ms);
  const auto elapsed = Now() - watched;
  const std::size_t asked_offline = AskedOf(2, offline_at);
  // One request a period (its time-out), never more; the others go on meanwhile.
  EXPECT_GE(asked_offline, 2u);
  EXPECT_LE(asked_offline, static_cast<std::size_t>(elapsed / kRetry + 1));
  EXPECT_GT(values_.size(), values_then + 20);
  EXPECT_EQ(cycle_->State(1), TMeterState::Online);
  EXPECT_EQ(cycle_->State(3), TMeterState::Online);

  Sim("clear");
  ASSERT_TRUE(RunUntil([&] { return cycle_->State(2) == TMeterState::Online; }, 3 * kRetry));
  const std::size_t back_at = values_.size();
  ASSERT_TRUE(RunUntil([&] { return values_.size() >= back_at + 8 && ValuesOf(2) > 0; }, 5s));
  cycle_->Stop();
  EXPECT_EQ(states_, (std::vector<std::pair<std::uint16_t, TMeterState>>{{1, TMeterState::Online},
                                                                         {2, TMeterState::Online},
                                                                         {3, TMeterState::Online},
                                                                         {2, TMeterState::Offline},
                                                                         {2, TMeterState::Online}}));
  // Back after the outage: asked who it is and its characteristics again.
  EXPECT_EQ(identities_.size(), 4u);
  EXPECT_EQ(identities_.back().first, 2);
}

// Parameter 1 of meter 3 stops answering while the meter answers: after three failures
// of its own it is asked once a retry period, so that it costs the line one time-out a
// period, while the meter's other parameters and the other meters go on; the meter stays
// online. One good read brings it back.
TEST_F(LineCycleTest, AParameterThatDoesNotAnswerIsAskedOnceARetryPeriodWhileItsMeterGoesOn) {
  cycle_->Start();
  ASSERT_TRUE(RunUntil([&] { return values_.size() >= 8; }, 10s));
  Sim("fault noreply cmd ReadValue param 1 address 3");
  ASSERT_TRUE(RunUntil([&] { return !answering_.empty(); }, 10s));
  EXPECT_EQ(answering_, (std::vector<std::tuple<std::uint16_t, std::uint8_t, bool>>{{3, 1, false}}));
  const TAsked silent{ReadValue, 3, 1};

  const TSteadyTime watched = Now();
  const std::size_t asked_then = log_.Asked.size();
  const std::size_t values_then = values_.size();
  RunUntil([] { return false; }, 3 * kRetry + 200ms);
  const auto elapsed = Now() - watched;
  const std::size_t asked_silent = Asked(silent, asked_then);
  EXPECT_GE(asked_silent, 2u);
  EXPECT_LE(asked_silent, static_cast<std::size_t>(elapsed / kRetry + 1));
  // Its meter's other parameters were read in every turn, as were the other meters'.
  const std::size_t turns = Asked({ReadValue, 1, 1}, asked_then);
  EXPECT_GT(turns, 10u);
  EXPECT_GE(ValuesOf(3, 2, values_then) + 1, turns);
  EXPECT_GE(ValuesOf(3, 3, values_then) + 1, turns);
  EXPECT_GT(values_.size(), values_then + 20);
  EXPECT_EQ(cycle_->State(3), TMeterState::Online);

  Sim("clear");
  const std::size_t back_from = values_.size();
  ASSERT_TRUE(RunUntil([&] { return answering_.size() == 2; }, 3 * kRetry));
  EXPECT_EQ(answering_.back(), std::make_tuple(std::uint16_t{3}, std::uint8_t{1}, true));
  EXPECT_EQ(ValuesOf(3, 1, back_from), 1u) << "back after one good read";
  ASSERT_TRUE(RunUntil([&] { return ValuesOf(3, 1, back_from) >= 3; }, 5s));
  cycle_->Stop();
  // Never offline meanwhile: the meter answered all along.
  EXPECT_EQ(states_, (std::vector<std::pair<std::uint16_t, TMeterState>>{
                         {1, TMeterState::Online}, {2, TMeterState::Online}, {3, TMeterState::Online}}));
  EXPECT_EQ(identities_.size(), 3u);
}

// A meter gone dead fails every parameter in one turn: it is given up after the failures
// in a row that make an outage, not after that many for each of its parameters, and no
// parameter of it is told as not answering. Parameters configured that the meter does
// not have are never asked.
TEST_F(LineCycleTest, AMeterGoneDeadIsGivenUpAfterTheFailuresInARowWhateverItsParameters) {
  cycle_.reset();
  cycle_ = std::make_unique<TLineCycle>(*queue_, std::vector<TLineMeter>{{1, {}}, {2, {1, 2, 3}}},
                                        TLineCycle::TOptions{3, kRetry, kTimeout}, [] { return 0ms; });
  QObject::connect(cycle_.get(), &TLineCycle::ValueRead, [this](const TMeterValue& v) { values_.push_back(v); });
  QObject::connect(cycle_.get(), &TLineCycle::ParameterAnswering,
                   [this](std::uint16_t address, std::uint8_t param, bool answering) {
                     answering_.emplace_back(address, param, answering);
                   });
  cycle_->Start();
  ASSERT_TRUE(RunUntil([&] { return ValuesOf(1) >= 6 && ValuesOf(2) >= 4; }, 10s));
  // Meter 2 has two parameters: the third, configured, is not polled.
  EXPECT_EQ(Asked({ReadParamInfo, 2, 3}) + Asked({ReadValue, 2, 3}), 0u);
  EXPECT_EQ(ValuesOf(2, 3), 0u);

  Sim("fault noreply address 1");
  const std::size_t from = log_.Asked.size();
  ASSERT_TRUE(RunUntil([&] { return cycle_->State(1) == TMeterState::Offline; }, 10s));
  cycle_->Stop();
  EXPECT_EQ(AskedOf(1, from), 3u);
  EXPECT_TRUE(answering_.empty());
}

// The converter is gone: every meter fails at once and the line rests, yet each is asked
// again every retry period, however early a timer runs out, with the tap listening.
TEST_F(LineCycleTest, AWholeLineThatCannotOpenIsAskedAgainEveryRetryPeriod) {
  Sim("hangup");  // unplugged for good: the device is missing from now on
  std::vector<std::pair<std::uint16_t, TOutcome>> ends;
  QObject::connect(cycle_.get(), &TLineCycle::ExchangeEnded,
                   [&](std::uint16_t address, TOutcome outcome, std::int64_t) { ends.emplace_back(address, outcome); });
  cycle_->Start();
  ASSERT_TRUE(RunUntil([&] { return ends.size() >= 9; }, 5s));
  // Three at once for each meter, then one each a period.
  RunUntil([] { return false; }, 3 * kRetry + 500ms);
  for (const auto& [address, outcome] : ends) EXPECT_EQ(outcome, TOutcome::PortError) << address;
  for (std::uint16_t address : {1, 2, 3}) {
    const auto asked = std::count_if(ends.begin(), ends.end(), [&](const auto& e) { return e.first == address; });
    EXPECT_GE(asked, 3 + 3) << address;
    EXPECT_LE(asked, 3 + 4) << address;
  }
}

// Meter 1 answers its serial read after its time-out, while the read of meter 2, whose
// own answer comes after it, waits: meter 2 is told its own serial number.
TEST_F(LineCycleTest, ALateReplyOfOneMeterIsNeverCreditedToAnother) {
  Sim("fault delay 250 cmd ReadSerial address 1 next 1");
  cycle_->Start();
  ASSERT_TRUE(RunUntil([&] { return ValuesOf(2) >= 2 && ValuesOf(3) >= 3; }, 10s));
  cycle_->Stop();
  // Meter 1's reply came while meter 2's was awaited, and was passed over.
  EXPECT_GE(log_.Stray, 9u);
  ASSERT_FALSE(identities_.empty());
  EXPECT_EQ(identities_[0].first, 2);
  EXPECT_EQ(identities_[0].second.Serial, Field(2, "serial"));
  EXPECT_EQ(identities_[0].second.ParamCount, 2);
  for (const auto& [address, identity] : identities_) EXPECT_EQ(identity.Serial, Field(address, "serial"));
}

TEST_F(LineCycleTest, StoppedNothingMoreGoesOutAndNothingMoreIsTold) {
  cycle_->Start();
  ASSERT_TRUE(RunUntil([&] { return values_.size() >= 3; }, 10s));
  cycle_->Stop();
  const std::size_t asked = log_.Asked.size();
  const std::size_t told = values_.size();
  RunUntil([] { return false; }, 3 * kTimeout);
  EXPECT_EQ(log_.Asked.size(), asked);
  EXPECT_EQ(values_.size(), told);
  EXPECT_FALSE(queue_->OnLine());
  EXPECT_EQ(queue_->Waiting(), 0u);
}

}  // namespace
