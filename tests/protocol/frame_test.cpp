/*
 * Checks how TQuery turns an address, a command and a payload into the bytes that go on the line.
 * RecordingLine takes the place of the port: it notes the calls and keeps the last block written,
 * so both the bytes and the order of calls can be compared. The usual path is to set Adr, call
 * SetCommand, add the payload bytes and then Send; SetCommand has to come before AddByte because
 * it empties the payload. Further tests cover the command table, the CRC and address helpers, and
 * the exceptions from AddByte and Send.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/crc.h"
#include "protocol/float.h"
#include "protocol/frame.h"
#include "protocol/typeCMD.h"

using namespace orlenta;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Records what Send does to the line, in order.
class RecordingLine : public TLine {
 public:
  std::vector<std::string> calls;
  Bytes written;
  bool fail_open = false;

  void DiscardInput() override {
    // Throws before the call is noted, so after a failed open the list stays empty unless Send
    // went on to another call.
    if (fail_open) throw std::runtime_error("cannot open");
    calls.push_back("DiscardInput");
  }
  void DiscardOutput() override { calls.push_back("DiscardOutput"); }
  void WriteBlock(const std::uint8_t* data, std::size_t len) override {
    calls.push_back("WriteBlock");
    // Replaces the previous block, so after several sends this holds the latest frame, while calls
    // keeps growing.
    written.assign(data, data + len);
  }
  void StartReplyTimeout() override { calls.push_back("StartReplyTimeout"); }
};

class FrameTest : public ::testing::Test {
 protected:

  // Uses a fresh TQuery each time, so no payload or address carries over between calls in one
  // test; the line is shared.
  Bytes Send(std::uint16_t adr, TCmd cmd, const Bytes& payload) {
    TQuery q(&line);
    q.Adr = adr;
    q.SetCommand(cmd);
    for (auto b : payload) q.AddByte(b);
    q.Send();
    return line.written;
  }

  RecordingLine line;
};

struct FrameCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::uint16_t adr;
  TCmd cmd;
  Bytes payload;
  Bytes frame;
};

// Takes WithParamInterface rather than TestWithParam, because FrameTest already brings in
// testing::Test and a second copy of that base would be ambiguous.
class FrameVectors : public FrameTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameVectors, GoOnTheWireByteForByte) {
  const auto& c = GetParam();
  EXPECT_EQ(Send(c.adr, c.cmd, c.payload), c.frame);
  // The CRC goes out high byte first, so running Crc16 over the whole frame, CRC included, ends at
  // 0.
  EXPECT_EQ(Crc16(line.written.data(), static_cast<std::uint16_t>(line.written.size())), 0);
}

// Address 258 is 0x0102 and starts its frame as 02 01. In the same way the new address 300,
// 0x012C, is carried as 2C 01.
INSTANTIATE_TEST_SUITE_P(
    Known, FrameVectors,
    ::testing::Values(
        FrameCase{"ReadAddressToDevice1", 1, ReadAddress, {}, {0x01, 0x00, 0x4A, 0xA1, 0xF7}},
        FrameCase{"ReadValueParam1ToDevice5", 5, ReadValue, {0x01}, {0x05, 0x00, 0x40, 0x01, 0xF0, 0xE8}},
        FrameCase{"ReadParamInfoParam2ToDevice258", 258, ReadParamInfo, {0x02}, {0x02, 0x01, 0x41, 0x02, 0xE1, 0xCD}},
        FrameCase{"WriteAddress300ToDevice1", 1, WriteAddress, {0x2C, 0x01}, {0x01, 0x00, 0x00, 0x2C, 0x01, 0xC4, 0xC0}},
        FrameCase{"WriteParamInfo173_2",
                  1,
                  WriteParamInfo,
                  {0x01, 0x43, 0x2D, 0x33, 0x33, 0x01, 0x02},
                  {0x01, 0x00, 0x01, 0x01, 0x43, 0x2D, 0x33, 0x33, 0x01, 0x02, 0x2D, 0x21}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, CommandTableHoldsTheSixteenCommands) {
  std::set<std::uint8_t> codes;
  for (std::size_t n = 0; n < kCommandCount; ++n) {
    const auto& row = kCommands[n];
    codes.insert(row.Code);
    const bool reads = n == ReadParamInfo || n == ReadOutputLevel || n == ReadValue || n == ReadBrightness ||
                       n == ReadAddress || n == ReadInfoText || n == ReadMaxSetpoint || n == ReadMinSetpoint ||
                       n == ReadSerial;
    // Bit 0x40 of the code separates reads from writes: ReadAddress is 0x4A and WriteAddress is
    // 0x00.
    EXPECT_EQ((row.Code & 0x40) != 0, reads) << "command " << n;
    // Five bytes is the shortest frame: two of address, one of command code and two of CRC.
    EXPECT_GE(row.ReqLen, 5) << "command " << n;
    EXPECT_GE(row.AnsLen, 5) << "command " << n;
  }
  // The set drops duplicates, so it reaches the full count only if no two commands share a code.
  EXPECT_EQ(codes.size(), kCommandCount);
  EXPECT_EQ(kCommands[WriteInfoText].ReqLen, 69);
  EXPECT_EQ(kCommands[ReadInfoText].AnsLen, 69);
  EXPECT_EQ(kCommands[ReadSerial].AnsLen, 9);
  EXPECT_EQ(kCommands[ReadAddress].AnsLen, 5);
}

TEST_F(FrameTest, CommandsWithoutPayloadGiveFiveByteFrames) {
  for (TCmd cmd : {ReadOutputLevel, ReadBrightness, ReadAddress, ReadInfoText, ReadMaxSetpoint, ReadMinSetpoint,
                   ReadSerial}) {
    const Bytes frame = Send(7, cmd, {});
    ASSERT_EQ(frame.size(), 5u) << "command " << int(cmd);
    EXPECT_EQ(frame[2], kCommands[cmd].Code);
  }
}

TEST_F(FrameTest, InfoTextAlwaysSendsSixtyNineBytes) {
  Bytes text(64, 0x20);
  text[0] = 'a';
  const Bytes frame = Send(1, WriteInfoText, text);
  ASSERT_EQ(frame.size(), 69u);
  // The text takes offsets 3 to 66, after the address and code, which leaves 67 and 68 for the
  // CRC.
  EXPECT_EQ(Bytes(frame.begin() + 3, frame.begin() + 67), text);
}

TEST_F(FrameTest, SendEmptiesTheLineThenWritesThenStartsTheTimeout) {
  Send(1, ReadAddress, {});
  EXPECT_EQ(line.calls, (std::vector<std::string>{"DiscardInput", "DiscardOutput", "WriteBlock", "StartReplyTimeout"}));
}

TEST_F(FrameTest, PortThatCannotOpenStopsSendBeforeWriting) {
  line.fail_open = true;
  TQuery q(&line);
  q.SetCommand(ReadAddress);
  EXPECT_THROW(q.Send(), std::runtime_error);
  EXPECT_TRUE(line.calls.empty());
  EXPECT_TRUE(line.written.empty());
}

TEST_F(FrameTest, SetCommandSelectsTheRowAndStartsAnEmptyPayload) {
  TQuery q(&line);
  q.Adr = 9;
  q.SetCommand(WriteAddress);
  q.AddByte(0x11);
  q.AddByte(0x22);
  q.SetCommand(ReadValue);
  EXPECT_EQ(q.DataLen, 0);
  EXPECT_EQ(q.CmdNo, ReadValue);
  EXPECT_EQ(q.Code, 0x40);
  EXPECT_EQ(q.ReqLen, 6);
  EXPECT_EQ(q.AnsLen, 10);
  // The address belongs to the query and not to the command row, so it outlives a change of
  // command.
  EXPECT_EQ(q.Adr, 9);
  q.AddByte(0x03);
  q.Send();
  // Offset 3 is the first payload byte; finding 0x11 here would mean that the second SetCommand
  // had not started the payload again.
  EXPECT_EQ(line.written[3], 0x03);
}

TEST_F(FrameTest, FrameLengthComesFromTheCommandNotThePayload) {
  TQuery q(&line);
  q.SetCommand(WriteAddress);
  q.AddByte(0x2C);
  q.AddByte(0x01);
  q.SetCommand(ReadAddress);  // stale payload bytes stay in Data but are not sent
  q.Send();
  EXPECT_EQ(line.written.size(), 5u);

  q.SetCommand(ReadValue);
  // ReadValue has a request length of 6, which leaves room for one payload byte, so nine of these
  // ten are not sent.
  for (int i = 0; i < 10; ++i) q.AddByte(0xEE);  // more than the command carries
  q.Send();
  ASSERT_EQ(line.written.size(), 6u);
  EXPECT_EQ(Crc16(line.written.data(), 6), 0);
}

TEST_F(FrameTest, PayloadRefusesMoreThanItHoldsInsteadOfOverrunning) {
  TQuery q(&line);
  q.SetCommand(WriteInfoText);
  for (int i = 0; i < 127; ++i) q.AddByte(0x41);
  // The payload holds 127 bytes. The 128th is refused without changing DataLen, and the query can
  // still be sent afterwards at the length its command sets.
  EXPECT_THROW(q.AddByte(0x41), std::length_error);
  EXPECT_EQ(q.DataLen, 127);
  q.Send();
  EXPECT_EQ(line.written.size(), 69u);
}

TEST_F(FrameTest, AddressGoesLowByteFirst) {
  const Bytes frame = Send(0xBEEF, ReadAddress, {});
  EXPECT_EQ(frame[0], 0xEF);
  EXPECT_EQ(frame[1], 0xBE);
}

TEST_F(FrameTest, AnySingleChangedByteOfAFrameBreaksTheCheck) {
  const std::vector<Bytes> frames = {
      {0x01, 0x00, 0x4A, 0xA1, 0xF7},
      {0x05, 0x00, 0x40, 0x01, 0xF0, 0xE8},
      {0x01, 0x00, 0x01, 0x01, 0x43, 0x2D, 0x33, 0x33, 0x01, 0x02, 0x2D, 0x21},
      Send(3, WriteInfoText, Bytes(64, 0x7A)),
  };
  for (const auto& frame : frames) {
    ASSERT_EQ(Crc16(frame.data(), static_cast<std::uint16_t>(frame.size())), 0);
    for (std::size_t pos = 0; pos < frame.size(); ++pos) {
      for (int v = 0; v < 256; ++v) {
        // Putting the same value back would leave the frame intact, and its remainder would
        // rightly be 0.
        if (v == frame[pos]) continue;
        Bytes changed = frame;
        changed[pos] = static_cast<std::uint8_t>(v);
        // A 16-bit CRC detects any error confined to 16 neighbouring bits, so no replacement for a
        // single byte can bring the remainder back to 0.
        ASSERT_NE(Crc16(changed.data(), static_cast<std::uint16_t>(changed.size())), 0)
            << "position " << pos << " value " << v;
      }
    }
  }
}

// The simulator and the test helpers build frames in vectors with this overload.
TEST(FrameLayout, CrcAppendedToAVectorGivesTheKnownFrames) {
  const std::vector<Bytes> frames = {
      {0x01, 0x00, 0x4A, 0xA1, 0xF7},
      {0x02, 0x01, 0x41, 0x02, 0xE1, 0xCD},
      {0x01, 0x00, 0x00, 0x2C, 0x01, 0xC4, 0xC0},
  };
  for (const Bytes& frame : frames) {
    Bytes built(frame.begin(), frame.end() - kCrcLen);
    AppendCrc(built);
    EXPECT_EQ(built, frame);
  }
}

TEST(FrameLayout, AddressReadsBackWhatWasPutAndTouchesOnlyItsTwoBytes) {
  for (const std::uint16_t address : {0, 1, 255, 256, 300, 0xBEEF, 65535}) {
    // The address goes into the middle two bytes, and the 0xA5 on either side shows a write that
    // strays outside them.
    Bytes frame(4, 0xA5);
    PutAddress(frame.data() + 1, address);
    EXPECT_EQ(AddressAt(frame.data() + 1), address);
    EXPECT_EQ(frame[0], 0xA5) << address;
    EXPECT_EQ(frame[3], 0xA5) << address;
  }
}

TEST_F(FrameTest, SendWithoutALineIsRefused) {
  TQuery q;
  q.SetCommand(ReadAddress);
  EXPECT_THROW(q.Send(), std::logic_error);
}

}  // namespace
