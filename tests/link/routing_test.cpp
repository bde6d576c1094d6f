// The reply check and the routing table, on replies made by hand, and
// the box the window makes of a damaged one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/ReplyDispatch.h"
#include "protocol/frame.h"
#include "tests/support/box_watcher.h"
#include "tests/support/recording_routes.h"
#include "ui/LinkBoxes.h"

using namespace orlenta;
using orlenta::testing::BoxWatcher;
using orlenta::testing::RunUntil;

namespace {

// A correct reply of the command's length, its address not the one asked.
std::vector<std::uint8_t> MakeReply(const TQuery& q) {
  // The filler 0x5A only has to be the same on both sides of a comparison. The steps are recorded
  // by name, so no value inside the reply matters to these tests.
  std::vector<std::uint8_t> reply(q.AnsLen, 0x5A);
  // The address goes low byte first, so 0x63 0x00 is meter 99. The routing is thus shown to depend
  // on the command and the mode, not on who answered.
  reply[0] = 0x63;
  reply[1] = 0x00;
  reply[2] = q.Code;
  // The CRC comes last because it covers every byte before it. The nine bytes of a ReadSerial
  // reply, for example, have their first seven covered and the last two written here.
  AppendCrc(reply.data(), q.AnsLen - kCrcLen);
  return reply;
}

// One row of the table: the command that was sent, the mode in force when its reply comes, and the
// name of the step that must run.
struct RouteCase {
  TCmd cmd;
  std::uint8_t mode;
  const char* step;  // "" when no step takes the reply
};

class Routing : public ::testing::TestWithParam<RouteCase> {};

// A reply that no step takes is still Accepted, because the outcome speaks of the reply's check
// and not of its use. Whole lists are compared, so a second step run after the right one fails the
// test too.
TEST_P(Routing, RunsAtMostTheOneStepOfTheRequest) {
  TQuery q;
  q.SetCommand(GetParam().cmd);
  const std::vector<std::uint8_t> reply = MakeReply(q);
  orlenta::testing::RecordingRoutes r;
  r.mode = GetParam().mode;
  EXPECT_EQ(HandleReply(q, reply, r.routes), TOutcome::Accepted);
  const std::string want = GetParam().step;
  EXPECT_EQ(r.steps, want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
  // The step reads the very reply that was checked.
  if (!want.empty()) {
    EXPECT_EQ(r.replies, std::vector<std::vector<std::uint8_t>>{reply});
  }
}

// The mode matters to two commands here. ReadParamInfo goes to the cycle's step in mode 10 and to
// the page's in 0 and 11, and ReadValue has a step in mode 11 alone. The write commands have none.
INSTANTIATE_TEST_SUITE_P(
    Table, Routing,
    ::testing::Values(RouteCase{ReadAddress, 0, "address"}, RouteCase{ReadAddress, 10, "address"},
                      RouteCase{ReadBrightness, 11, "brightness"}, RouteCase{ReadParamInfo, 0, "param-info-page"},
                      RouteCase{ReadParamInfo, 11, "param-info-page"}, RouteCase{ReadParamInfo, 10, "param-info-cycle"},
                      RouteCase{ReadInfoText, 0, "info-text"}, RouteCase{ReadSerial, 10, "serial"},
                      RouteCase{ReadMinSetpoint, 0, "min"}, RouteCase{ReadMaxSetpoint, 0, "max"},
                      RouteCase{ReadOutputLevel, 0, "level"}, RouteCase{ReadValue, 11, "value"},
                      RouteCase{ReadValue, 10, ""}, RouteCase{ReadValue, 0, ""},
                      RouteCase{WriteParamInfo, 10, ""}, RouteCase{WriteOutputLevel, 11, ""},
                      RouteCase{WriteBrightness, 0, ""}, RouteCase{WriteAddress, 0, ""},
                      RouteCase{WriteInfoText, 0, ""}, RouteCase{WriteMaxSetpoint, 0, ""},
                      RouteCase{WriteMinSetpoint, 0, ""}));

TEST(ReplyCheck, AnyDamagedByteShowsTheChecksumBoxAndRunsNoStep) {
  TQuery q;
  q.SetCommand(ReadSerial);
  BoxWatcher boxes;
  for (std::uint8_t pos = 0; pos < q.AnsLen; ++pos) {
    std::vector<std::uint8_t> reply = MakeReply(q);
    // One bit is flipped in each byte in turn, the address, the code and the CRC itself included.
    // A CRC catches every single-bit error, so each position must end as ChecksumWrong, even where
    // the code no longer fits the request.
    reply[pos] ^= 0x10;
    orlenta::testing::RecordingRoutes r;
    const TOutcome outcome = HandleReply(q, reply, r.routes);
    EXPECT_EQ(outcome, TOutcome::ChecksumWrong) << "byte " << int(pos);
    EXPECT_TRUE(r.steps.empty()) << "byte " << int(pos);
    // The window's one place for the boxes of failed exchanges.
    ShowOutcome(outcome);
  }
  ASSERT_TRUE(RunUntil([&] { return !boxes.BoxOpen(); }, 1000));
  // One box for each damaged byte: nothing is merged or dropped when several failures follow
  // closely.
  ASSERT_EQ(boxes.Seen().size(), q.AnsLen);
  for (const auto& box : boxes.Seen()) {
    // The blank after the exclamation mark is part of the text, and the comparison is exact.
    EXPECT_EQ(box.text, QStringLiteral("Ошибка контрольной суммы ! "));
    EXPECT_EQ(box.title, QStringLiteral("Ошибка"));
  }
}

}  // namespace
