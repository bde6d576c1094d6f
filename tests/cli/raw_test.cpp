// raw: a frame as given, with its CRC appended, and the meter's reply in hex.
#include "tests/cli/cli_fixture.h"

using namespace orlenta::clitest;

namespace {

struct RawCase {
  const char* name;
  QStringList args;  // after "raw"
  const char* command;
};

// The reply the simulator logged as sent, last of all.
std::string LastReply(const std::string& log) {
  std::string reply;
  for (const LoggedFrame& f : LoggedFrames(log))
    if (!f.received) reply = SpacedHex(f.frame);
  return reply;
}

class Raws : public CliTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(Raws, PrintTheMetersReplyInHex) {
  StartSim({"--address", "5"});
  const RawCase& c = GetParam();
  const std::string out = CliOk(QStringList{"raw"} + c.args);
  const std::vector<LoggedFrame> requests = RequestsSince(0);
  ASSERT_EQ(requests.size(), 1u) << LogSince(0);
  EXPECT_EQ(requests[0].command, c.command);
  EXPECT_EQ(requests[0].address, 5);
  EXPECT_EQ(out, LastReply(LogSince(0)) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Frames, Raws,
                         ::testing::Values(RawCase{"ByteByByte", {"05", "00", "44"}, "ReadSerial"},
                                           RawCase{"InOneWord", {"050044"}, "ReadSerial"},
                                           RawCase{"SpacedInOneArgument", {"05 00 4a"}, "ReadAddress"},
                                           RawCase{"WithPayload", {"05", "00", "41", "02"}, "ReadParamInfo"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, RawReadSerialShowsTheMetersFacts) {
  StartSim({"--address", "5"});
  // Year 24, serial 12345 (30 39), 3 parameters, then the CRC.
  const std::string out = CliOk({"raw", "05", "00", "44"});
  EXPECT_EQ(out.rfind("05 00 44 18 30 39 03 ", 0), 0u) << out;
  EXPECT_EQ(out.size(), std::string("05 00 44 18 30 39 03 EA F1\n").size()) << out;
}

TEST_F(CliTest, RawWriteChangesTheMeter) {
  StartSim({"--address", "5"});
  const std::string out = CliOk({"raw", "05 00 01", "01 43 2D 33 33 01 02"});
  EXPECT_EQ(out.rfind("05 00 01 00 ", 0), 0u) << out;  // the acknowledgement, 0x00
  const auto state = State();
  EXPECT_EQ(state.at("scale1"), "173.2");
  EXPECT_EQ(state.at("unit1"), "1");
  EXPECT_EQ(state.at("dp1"), "2");
}

struct ReplyLenCase {
  const char* name;
  const char* reply_len;
  int code;
  const char* said;  // on standard error
};

class ReplyLens : public CliTest, public ::testing::WithParamInterface<ReplyLenCase> {};

// The reply length decides where the tool looks for the CRC: ReadSerial's 9 bytes read
// whole; 5 of them end on data, not on a CRC; 12 never all come.
TEST_P(ReplyLens, DecideHowMuchOfTheReplyIsRead) {
  StartSim({"--address", "5"});
  const ReplyLenCase& c = GetParam();
  const QStringList args{"-t", "300", "raw", "05", "00", "44", "--reply-len", c.reply_len};
  const CliResult run = Cli(args);
  EXPECT_EQ(run.code, c.code) << Describe(args, run);
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  EXPECT_EQ(run.out, c.code == 0 ? LastReply(LogSince(0)) + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReplyLens,
                         ::testing::Values(ReplyLenCase{"Whole", "9", 0, ""},
                                           ReplyLenCase{"Short", "5", 1, "Ошибка контрольной суммы !"},
                                           ReplyLenCase{"Long", "12", 1, "Прибор не отвечает"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, RawUnknownCodeGoesOutOnlyWithAReplyLength) {
  StartSim({"--address", "5"});
  const CliResult refused = Cli({"raw", "05", "00", "77"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("give --reply-len N"), std::string::npos) << refused.err;
  ExpectNothingSentSince(0, 5);

  const std::size_t mark = LogMark();
  const CliResult sent = Cli({"-t", "300", "raw", "05", "00", "77", "--reply-len", "6"});
  EXPECT_EQ(sent.code, 1);
  EXPECT_NE(sent.err.find("Прибор не отвечает"), std::string::npos) << sent.err;
  // The meters know no such command: the bytes reached them, CRC and all, and made no
  // frame.
  const Bytes received = ReceivedBytes(LogSince(mark));
  ASSERT_EQ(received.size(), 5u) << LogSince(mark);
  EXPECT_EQ(SpacedHex(Bytes(received.begin(), received.begin() + 3)), "05 00 77");
  EXPECT_TRUE(RequestsSince(mark).empty());
}

}  // namespace
