// The gateway's line side in one process, on simulated meters in memory and a test's
// clock, read through a real Modbus TCP client: a value served while fresh and its age
// counted in the line's seconds, a parameter gone silent going stale at stale_s to the
// second while its meter goes on, and a meter gone silent asked again a retry period
// later, not before. What only the process shows (signals, systemd, the log, a real
// port) is in gateway_process_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gateway_on_clock_broker_test.h"
#include "tests/support/modbus_on_clock.h"

using namespace orlenta;
using namespace std::chrono_literals;
using orlenta::testing::FloatAt;
using orlenta::testing::TModbusOnClock;

namespace {

class GatewayLineSideTest : public orlenta::testing::TGatewayOnClockTest {
 protected:
  // The gateway on the configuration, its Modbus client connected; each line's meters
  // as orlenta-sim's arguments, by the line's name.
  void Start(const std::string& text, std::map<std::string, std::vector<std::string>> meters) {
    std::string error;
    ASSERT_TRUE(gateway_.Start(text, std::move(meters), &error)) << error;
    ASSERT_NE(gateway_.Gateway().ModbusPort(), 0);
    scada_ = std::make_unique<TModbusOnClock>(gateway_, gateway_.Gateway().ModbusPort());
    ASSERT_TRUE(scada_->Connected());
  }
  void TearDown() override {
    scada_.reset();
    TGatewayOnClockTest::TearDown();
  }

  // The registers as a SCADA reads them, the line's time standing still meanwhile.
  std::vector<std::uint16_t> Read(int unit, int start, int count, int* exception = nullptr) {
    return scada_->Read(unit, 4, start, count, exception);
  }
  std::uint16_t Status(int unit) {
    const std::vector<std::uint16_t> r = Read(unit, 6, 2);
    return r.size() == 2 ? r[0] : 0xFFFF;
  }
  std::uint16_t Age(int unit) {
    const std::vector<std::uint16_t> r = Read(unit, 6, 2);
    return r.size() == 2 ? r[1] : 0xFFFF;
  }
  // Lets the line's time pass a tenth of a second at a time until done holds, for at
  // most `limit`: what a SCADA polling ten times a second would see.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (auto waited = 0ms; waited < limit; waited += kPoll) {
      if (done()) return true;
      if (!gateway_.Pass(kPoll)) return false;
    }
    return done();
  }
  static constexpr std::chrono::milliseconds kPoll{100};

  void Sim(const std::string& line, const std::string& command) {
    ASSERT_EQ(gateway_.Sim(line, command).rfind("ok", 0), 0u) << command;
  }
  TSteadyTime Now() { return gateway_.Clock().Now(); }

  std::unique_ptr<TModbusOnClock> scada_;
};

const std::string kOneLine =
    "[gateway]\nname = \"gw\"\n[[line]]\nname = \"north\"\ndevice = \"north\"\ntimeout_ms = 200\nretry_s = 10\n"
    "stale_s = 30\n[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 7\n"
    "[modbus]\nlisten = \"127.0.0.1:0\"\n";

TEST_F(GatewayLineSideTest, AParameterGoneSilentIsStaleAtStaleSecondsWhileItsMeterGoesOn) {
  Start(kOneLine, {{"north", {"--address", "5", "--address", "7"}}});
  Sim("north", "value 2 4.5 5");
  ASSERT_TRUE(Until([&] { return Status(5) == 0xF && Status(7) == 0xF; }, 10s));
  std::vector<std::uint16_t> r = Read(5, 0, 6);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_FLOAT_EQ(FloatAt(r, 2), 4.5f);

  // From the first failed request on, parameter 2's value ages; the meter's others are
  // read on, and so are meter 7's.
  Sim("north", "fault noreply cmd ReadValue param 2 address 5");
  ASSERT_TRUE(Until([&] { return Age(5) >= 1; }, 5s));
  const TSteadyTime aging = Now();
  ASSERT_TRUE(gateway_.Pass(27s));
  EXPECT_EQ(Status(5), 0xF);
  EXPECT_EQ(Age(5), 28);
  EXPECT_LE(Age(7), 1);
  r = Read(5, 0, 6);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_FLOAT_EQ(FloatAt(r, 2), 4.5f);

  // At stale_s it reads NaN, and only it.
  ASSERT_TRUE(Until([&] { return Status(5) != 0xF; }, 3s));
  EXPECT_EQ(Status(5), 0xB);
  EXPECT_GE(Now() - aging, 28s);
  EXPECT_LE(Now() - aging, 30s);
  r = Read(5, 0, 6);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_TRUE(std::isnan(FloatAt(r, 2)));
  EXPECT_FALSE(std::isnan(FloatAt(r, 0)) || std::isnan(FloatAt(r, 4)));
  EXPECT_EQ(Status(7), 0xF);

  // Answering again, it is fresh within a retry period and a time-out.
  Sim("north", "clear");
  ASSERT_TRUE(Until([&] { return Status(5) == 0xF; }, 11s));
}

TEST_F(GatewayLineSideTest, AMeterGoneSilentIsAskedAgainARetryPeriodLaterNotBefore) {
  Start(kOneLine, {{"north", {"--address", "5", "--address", "7"}}});
  ASSERT_TRUE(Until([&] { return Status(5) == 0xF && Status(7) == 0xF; }, 10s));
  Sim("north", "fault noreply address 5");
  ASSERT_TRUE(Until([&] { return (Status(5) & 1) == 0; }, 5s));
  int exception = 0;
  EXPECT_TRUE(Read(5, 0, 6, &exception).empty());
  EXPECT_EQ(exception, 0x0B);
  // Read before the outage: no value of it is fresh any more.
  EXPECT_EQ(Status(5), 0);
  EXPECT_EQ(Status(7), 0xF);

  Sim("north", "clear");
  const std::size_t heard = gateway_.Line("north").RequestsHeard();
  const TSteadyTime offline = Now();
  ASSERT_TRUE(Until([&] { return (Status(5) & 1) == 1; }, 15s));
  // Asked again once the retry period was over, and online at its first good answer.
  EXPECT_GE(Now() - offline, 9s);
  EXPECT_LE(Now() - offline, 11s);
  EXPECT_GT(gateway_.Line("north").RequestsHeard(), heard);
  ASSERT_TRUE(Until([&] { return Status(5) == 0xF; }, 2s));
}

}  // namespace
