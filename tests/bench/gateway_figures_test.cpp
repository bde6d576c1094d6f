// The gateway benchmark's arithmetic: the load client's MBAP framing and judging of
// answers, the latencies of Modbus answers within the measured window, meter replies
// read back from the stamps, state messages matched to the reply they carry, and the
// slope of resident memory.
#include "bench/gateway_figures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "protocol/float.h"
#include "protocol/frame.h"
#include "protocol/hex.h"

using namespace orlenta;
using namespace orlenta::bench;

namespace {

// Hex digits, blanks between the fields allowed.
std::vector<std::uint8_t> Bytes(std::string hex) {
  std::erase(hex, ' ');
  return ParseHex(hex).value();
}

// A case's name as GoogleTest takes it: letters, digits and underscores.
std::string TestName(std::string name) {
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

TEST(MbapRequest, EveryFieldHighByteFirst) {
  const auto frame = MbapReadRequest(0x1234, 7, 4, 0x0102, 16);
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.end()), Bytes("123400000006070401020010"));
}

struct AnswerCase {
  const char* name;
  const char* pending;  // hex, as it came
  TMbapTake take;
  int status;        // for unit 5, function 4, two registers; when an answer is taken
  std::size_t left;  // bytes left behind
};

class MbapAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MbapAnswers, TakenJudgedOrRefused) {
  const AnswerCase& c = GetParam();
  std::vector<std::uint8_t> pending = Bytes(c.pending);
  TMbapAnswer answer;
  ASSERT_EQ(TakeMbapAnswer(pending, answer), c.take) << c.name;
  EXPECT_EQ(pending.size(), c.left) << c.name;
  if (c.take == TMbapTake::Answer) {
    EXPECT_EQ(answer.Transaction, 0x0102) << c.name;
    EXPECT_EQ(AnswerStatus(answer, 5, 4, 2), c.status) << c.name;
  }
}

// Each frame as transaction id, protocol id and length, then the unit id, then the PDU.
INSTANTIATE_TEST_SUITE_P(
    Cases, MbapAnswers,
    ::testing::Values(
        AnswerCase{"registers", "010200000007 05 0404AABBCCDD", TMbapTake::Answer, kModbusRegisters, 0},
        AnswerCase{"exception", "010200000003 05 840B", TMbapTake::Answer, 0x0B, 0},
        AnswerCase{"two at once", "010200000003 05 840B 000300000003", TMbapTake::Answer, 0x0B, 6},
        AnswerCase{"header only", "010200000007 05", TMbapTake::NeedMore, 0, 7},
        AnswerCase{"data cut short", "010200000007 05 0404AABBCC", TMbapTake::NeedMore, 0, 12},
        AnswerCase{"protocol id 1", "010200010003 05 840B", TMbapTake::Broken, 0, 9},
        AnswerCase{"length 1", "010200000001 05", TMbapTake::Broken, 0, 7},
        AnswerCase{"length 255", "0102000000FF 05", TMbapTake::Broken, 0, 7},
        AnswerCase{"another unit", "010200000007 06 0404AABBCCDD", TMbapTake::Answer, kModbusNonsense, 0},
        AnswerCase{"another function", "010200000007 05 0304AABBCCDD", TMbapTake::Answer, kModbusNonsense, 0},
        AnswerCase{"byte count not the registers'", "010200000007 05 0406AABBCCDD", TMbapTake::Answer, kModbusNonsense,
                   0},
        AnswerCase{"one register short", "010200000005 05 0402AABB", TMbapTake::Answer, kModbusNonsense, 0},
        AnswerCase{"exception code 0", "010200000003 05 8400", TMbapTake::Answer, kModbusNonsense, 0}),
    [](const auto& info) { return TestName(info.param.name); });

TEST(ModbusLines, MalformedLinesArePassedOver) {
  const auto answers = ParseModbusLines(
      "modbus 100 350 0\nmodbus 200 0 -1\nmodbus 300 400\nmodbus 3x0 400 0\nsummary 1 2 3\nmodbus 400 900 11\n");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1].Status, kModbusNoAnswer);
  EXPECT_EQ(answers[2].SentNs, 400);
  EXPECT_EQ(answers[2].DoneNs, 900);
  EXPECT_EQ(answers[2].Status, 11);
}

TEST(ModbusFigures, OnlyTheWindowAndAnUnansweredRequestCountsAsEndless) {
  const std::vector<TModbusAnswer> answers{
      {50, 60, kModbusRegisters},     // before the window
      {100, 300, kModbusRegisters},   // at its start
      {150, 0, kModbusNoAnswer},      //
      {200, 260, 0x0B},               //
      {250, 251, kModbusNonsense},    //
      {400, 1400, kModbusRegisters},  // at its end
      {401, 402, kModbusRegisters},   // after it
  };
  const TModbusFigures f = ModbusFigures(answers, 100, 400);
  EXPECT_EQ(f.Registers, 2u);
  EXPECT_EQ(f.Exceptions, 1u);
  EXPECT_EQ(f.Unanswered, 1u);
  EXPECT_EQ(f.Nonsense, 1u);
  ASSERT_EQ(f.LatenciesNs.size(), 5u);
  EXPECT_EQ(f.LatenciesNs[0], 200);
  EXPECT_TRUE(std::isinf(f.LatenciesNs[1]));
  EXPECT_EQ(f.LatenciesNs[4], 1000);
}

// A ReadValue request and its reply as the simulator frames them.
std::string ValueRequestHex(std::uint16_t address, std::uint8_t param) {
  std::vector<std::uint8_t> frame(kDataStart);
  PutAddress(frame.data(), address);
  frame[2] = 0x40;
  frame.push_back(param);
  AppendCrc(frame);
  return Hex(frame, "");
}

std::string ValueReplyHex(std::uint16_t address, float value) {
  std::vector<std::uint8_t> frame(kDataStart + 5);
  PutAddress(frame.data(), address);
  frame[2] = 0x40;
  FloatToBytes(&frame[kDataStart], value);
  AppendCrc(frame);
  return Hex(frame, "");
}

TEST(ValueReplies, TheNumberAndTheLastByteOfEachWholeReply) {
  const std::string reply = ValueReplyHex(0x0102, 220.5f);
  const std::string bad_crc = ValueReplyHex(3, 1.5f).substr(0, 16) + "0000";
  std::string stamps;
  stamps += "RX 1000 " + ValueRequestHex(0x0102, 3) + "\n";
  // The reply in three writes.
  stamps += "TX 2000 1990 " + reply.substr(0, 4) + "\nTX 2100 2090 " + reply.substr(4, 10) + "\nTX 2500 2490 " +
            reply.substr(14) + "\n";
  // Cut short: the next request comes before the rest.
  stamps += "RX 3000 " + ValueRequestHex(3, 1) + "\nTX 3500 3490 " + ValueReplyHex(3, 1.5f).substr(0, 12) + "\n";
  stamps += "RX 4000 " + ValueRequestHex(3, 2) + "\nTX 4500 4490 " + bad_crc + "\n";
  // Another command's reply of the same length is no value.
  stamps += "RX 5000 030041010000\nTX 5500 5490 " + ValueReplyHex(3, 2.5f) + "\n";
  stamps += "RX 6000 " + ValueRequestHex(3, 1) + "\nTX 6500 6490 " + ValueReplyHex(3, 4.25f) + "\n";

  const std::vector<TValueReply> replies = ValueReplies(ParseStamps(stamps));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].Address, 0x0102);
  EXPECT_EQ(replies[0].Param, 3);
  EXPECT_EQ(replies[0].Value, 220.5f);
  EXPECT_EQ(replies[0].LastByteNs, 2500);
  EXPECT_EQ(replies[1].Address, 3);
  EXPECT_EQ(replies[1].Param, 1);
  EXPECT_EQ(replies[1].Value, 4.25f);
  EXPECT_EQ(replies[1].LastByteNs, 6500);
}

TEST(StateLines, NumbersNanAndTheRetainFlag) {
  const auto messages =
      ParseStateLines("state 100 0 5 220.5 nan 50\nstate 200 1 6 1 2 3\nstate 300 0 5 1 2\nstate 400 0 x 1 2 3\n");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].ArrivalNs, 100);
  EXPECT_FALSE(messages[0].Retained);
  EXPECT_EQ(messages[0].Address, 5);
  EXPECT_EQ(messages[0].Values[0], 220.5f);
  EXPECT_TRUE(std::isnan(messages[0].Values[1]));
  EXPECT_TRUE(messages[1].Retained);
}

// Meter 1's replies: p1 = 10 at 100, p2 = 20 at 200, p3 = 30 at 300, p1 = 11 at 400;
// meter 2's: p1 = 10 at 150.
const std::vector<TValueReply> kReplies{
    {1, 1, 10, 100}, {2, 1, 10, 150}, {1, 2, 20, 200}, {1, 3, 30, 300}, {1, 1, 11, 400}};
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

struct StateCase {
  const char* name;
  TStateMessage message;
  double latency;  // ns; negative: left unmatched; NaN: not counted at all
};

class StateMatches : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateMatches, TheLatestReplyOfItsMeterThatItCarries) {
  const StateCase& c = GetParam();
  const TStateLatencies got = StateLatencies(kReplies, {c.message}, 100, 1000);
  if (std::isnan(c.latency)) {
    EXPECT_TRUE(got.LatenciesNs.empty() && got.Unmatched == 0) << c.name;
  } else if (c.latency < 0) {
    EXPECT_TRUE(got.LatenciesNs.empty()) << c.name;
    EXPECT_EQ(got.Unmatched, 1u) << c.name;
  } else {
    ASSERT_EQ(got.LatenciesNs.size(), 1u) << c.name;
    EXPECT_EQ(got.LatenciesNs[0], c.latency) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateMatches,
    ::testing::Values(StateCase{"just after p2", {250, false, 1, {10, 20, kNone}}, 50},
                      StateCase{"the new p1", {450, false, 1, {11, 20, 30}}, 50},
                      // Published late: after p1 = 11 went out it still says 10, so it
                      // carries p3.
                      StateCase{"late", {450, false, 1, {10, 20, 30}}, 150},
                      StateCase{"at the last byte itself", {400, false, 1, {11, 20, 30}}, 0},
                      StateCase{"meter 2 apart from meter 1", {160, false, 2, {10, kNone, kNone}}, 10},
                      StateCase{"a number no reply had", {450, false, 1, {12, 21, 31}}, -1},
                      StateCase{"before its reply", {180, false, 1, {kNone, 20, kNone}}, -1},
                      StateCase{"a meter without replies", {450, false, 9, {10, 20, 30}}, -1},
                      StateCase{"retained", {450, true, 1, {11, 20, 30}}, std::nan("")},
                      StateCase{"before the window", {99, false, 1, {10, kNone, kNone}}, std::nan("")},
                      StateCase{"after the window", {1001, false, 1, {11, 20, 30}}, std::nan("")}),
    [](const auto& info) { return TestName(info.param.name); });

TEST(RssTrace, SamplesAndWhatWasPutOn) {
  const TRssTrace t = ParseRssTrace("rss 10 1000\nrss 20 x\nfaults 12\nrss 30 1004\nbroker-restarts 3\n");
  ASSERT_EQ(t.Samples.size(), 2u);
  EXPECT_EQ(t.Samples[1].AtNs, 30);
  EXPECT_EQ(t.Samples[1].Kib, 1004);
  EXPECT_EQ(t.Faults, 12);
  EXPECT_EQ(t.BrokerRestarts, 3);
}

struct SlopeCase {
  const char* name;
  std::vector<TRssSample> samples;
  double kib_per_hour;
};

constexpr std::int64_t kHalfHourNs = 1'800'000'000'000;

class RssSlope : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(RssSlope, LeastSquaresInKibPerHour) {
  EXPECT_NEAR(RssSlopeKibPerHour(GetParam().samples), GetParam().kib_per_hour, 1e-6) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RssSlope,
    ::testing::Values(
        SlopeCase{"steady growth", {{5, 1000}, {5 + kHalfHourNs, 1050}, {5 + 2 * kHalfHourNs, 1100}}, 100},
        // Up and back down: no trend, whatever the last sample says.
        SlopeCase{"up and down", {{0, 1000}, {1'000'000'000, 1004}, {2'000'000'000, 1004}, {3'000'000'000, 1000}}, 0},
        // One step late in the run weighs less than its whole height.
        SlopeCase{
            "a step at the end", {{0, 100}, {kHalfHourNs, 100}, {2 * kHalfHourNs, 100}, {3 * kHalfHourNs, 140}}, 24},
        SlopeCase{"one sample", {{0, 1000}}, 0}, SlopeCase{"all at one moment", {{7, 1000}, {7, 2000}}, 0}),
    [](const auto& info) { return TestName(info.param.name); });

}  // namespace
