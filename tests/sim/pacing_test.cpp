// Replies paced at the speed of the wire.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <termios.h>

#include "tests/sim/sim_fixture.h"

using namespace orlenta;
using namespace orlenta::simtest;

namespace {

using Clock = std::chrono::steady_clock;

struct PaceCase {
  const char* name;
  std::vector<std::string> args;
  TCmd cmd;
  long at_least_ms;  // request and reply on the wire, and the turnaround
  speed_t speed = B9600;  // the tool's end, at the meter's speed: it hears nothing at another
};

// Test names in ctest show the case, not its bytes.
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class Pacing : public SimTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(Pacing, TakesAtLeastTheWireTime) {
  StartSim(GetParam().args);
  line_->SetSpeed(GetParam().speed);
  const auto start = Clock::now();
  const Bytes reply = line_->Exchange(Request(0, GetParam().cmd), ReplyLen(GetParam().cmd), milliseconds(3000));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  ASSERT_EQ(reply.size(), ReplyLen(GetParam().cmd)) << Show(reply);
  EXPECT_TRUE(CrcOk(reply));
  EXPECT_GE(took, GetParam().at_least_ms);
}

// 10 bits a character: (5 + 69) characters at 9600 Bd are 77 ms, at 2400 Bd 308 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pacing,
    ::testing::Values(PaceCase{"InfoTextAt9600", {"--pace"}, ReadInfoText, 70},
                      PaceCase{"InfoTextAt2400", {"--pace", "--baud", "2400"}, ReadInfoText, 300, B2400},
                      PaceCase{"Turnaround", {"--pace", "--turnaround", "250"}, ReadAddress, 250}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacingOff, AnUnpacedReplyComesAtOnceAndWhole) {
  orlenta::testing::SimProcess sim;
  sim.Start();
  LineClient line(sim.LinkPath());
  line.Write(Request(0, ReadInfoText));
  const Bytes reply = line.Read(ReplyLen(ReadInfoText));
  EXPECT_EQ(reply.size(), ReplyLen(ReadInfoText));
  EXPECT_TRUE(CrcOk(reply));
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
