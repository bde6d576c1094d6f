// The meter on a shared bus: it answers only what is meant for it, and several share
// one line.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sim/sim_fixture.h"

using namespace orlenta;
using namespace orlenta::simtest;

namespace {

class Bus : public SimTest {};

Bytes Corrupt(Bytes frame, std::size_t at) {
  frame[at] ^= 0x10;
  return frame;
}

struct IgnoredCase {
  const char* name;
  Bytes frame;
};

const std::vector<IgnoredCase> kIgnored{
    {"another address", Request(6, ReadSerial)},
    {"address high byte", Request(5 + 256, ReadSerial)},
    {"bad CRC, low byte", Corrupt(Request(5, ReadSerial), 4)},
    {"bad CRC, high byte", Corrupt(Request(5, ReadSerial), 3)},
    {"data byte spoiled", Corrupt(Request(5, ReadValue, {1}), 3)},
    {"unknown code", WithCrc({5, 0, 0x99, 1})},
    {"short for its code", WithCrc({5, 0, kCommands[ReadValue].Code})},
    // Another meter's frame whose data hold a frame for this one: a listener that kept
    // step with the bus does not see it.
    {"frame inside another frame",
     [] {
       Bytes text(64, ' ');
       const Bytes inner = Request(5, WriteBrightness, {0});
       std::copy(inner.begin(), inner.end(), text.begin() + 1);
       return Request(9, WriteInfoText, text);
     }()},
};

TEST_F(Bus, FramesNotForItGetNoReply) {
  StartSim({"--address", "5"});
  const auto before = sim_.State();
  for (const IgnoredCase& c : kIgnored) {
    SCOPED_TRACE(c.name);
    line_->Write(c.frame);
    ExpectOnlyReplyTo(Request(5, ReadSerial), ReadSerial);
  }
  EXPECT_EQ(sim_.State(), before);
}

TEST_F(Bus, TheKnownFramesAreAnsweredByTheirOwnMeters) {
  StartSim({"--address", "1", "--address", "5", "--address", "258"});
  struct Known {
    Bytes request;
    std::size_t reply_len;
    std::uint16_t from;
  };
  const Known known[] = {
      {{0x01, 0x00, 0x4A, 0xA1, 0xF7}, 5, 1},
      {{0x05, 0x00, 0x40, 0x01, 0xF0, 0xE8}, 10, 5},
      {{0x02, 0x01, 0x41, 0x02, 0xE1, 0xCD}, 12, 258},
      {{0x01, 0x00, 0x01, 0x01, 0x43, 0x2D, 0x33, 0x33, 0x01, 0x02, 0x2D, 0x21}, 6, 1},
  };
  for (const Known& k : known) {
    const Bytes reply = line_->Exchange(k.request, k.reply_len);
    ASSERT_EQ(reply.size(), k.reply_len) << Show(k.request) << "-> " << Show(reply);
    EXPECT_TRUE(CrcOk(reply)) << Show(reply);
    EXPECT_EQ(FrameAddress(reply), k.from) << Show(reply);
    EXPECT_EQ(reply[2], k.request[2]) << Show(reply);
  }
  // The last one wrote parameter 1 of meter 1 only.
  EXPECT_EQ(sim_.State(1).at("scale1"), "173.2");
  EXPECT_EQ(sim_.State(1).at("dp1"), "2");
  EXPECT_NE(sim_.State(5).at("scale1"), "173.2");
}

TEST_F(Bus, WriteAddressMovesTheMeterAfterReplyingFromTheOldAddress) {
  StartSim({"--address", "1"});
  const Bytes ack = line_->Exchange({0x01, 0x00, 0x00, 0x2C, 0x01, 0xC4, 0xC0}, 6);
  ASSERT_EQ(ack.size(), 6u) << Show(ack);
  EXPECT_TRUE(CrcOk(ack));
  EXPECT_EQ(FrameAddress(ack), 1);
  EXPECT_EQ(sim_.State(300).at("address"), "300");

  line_->Write(Request(1, ReadAddress));
  ExpectOnlyReplyTo(Request(300, ReadAddress), ReadAddress);
}

TEST_F(Bus, SeveralMetersKeepTheirOwnState) {
  StartSim({"--address", "5", "--address", "7"});
  EXPECT_NE(sim_.State(5).at("serial"), sim_.State(7).at("serial"));
  const auto seven_before = sim_.State(7);

  const Bytes ack = line_->Exchange(Request(5, WriteBrightness, {2}), 6);
  EXPECT_EQ(FrameAddress(ack), 5);
  EXPECT_EQ(sim_.State(5).at("brightness"), "2");
  EXPECT_EQ(sim_.State(7), seven_before);

  for (std::uint16_t address : {5, 7}) {
    const Bytes reply = line_->Exchange(Request(address, ReadSerial), ReplyLen(ReadSerial));
    ASSERT_EQ(reply.size(), ReplyLen(ReadSerial));
    EXPECT_EQ(FrameAddress(reply), address);
    const auto serial = std::stoul(sim_.State(address).at("serial"));
    EXPECT_EQ(reply[4] << 8 | reply[5], static_cast<int>(serial));
  }
}

TEST_F(Bus, RequestsBackToBackAreAnsweredInOrder) {
  StartSim({"--address", "5", "--address", "7"});
  Bytes burst = Request(7, ReadAddress);
  const Bytes second = Request(5, ReadAddress);
  burst.insert(burst.end(), second.begin(), second.end());
  const Bytes replies = line_->Exchange(burst, 10);
  ASSERT_EQ(replies.size(), 10u) << Show(replies);
  EXPECT_EQ(FrameAddress(Bytes(replies.begin(), replies.begin() + 5)), 7);
  EXPECT_EQ(FrameAddress(Bytes(replies.begin() + 5, replies.end())), 5);
}

}  // namespace
