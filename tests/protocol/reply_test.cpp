/*
 * Checks the functions that pick fields out of a reply frame. Reply completes a written head with
 * its CRC, and the field readers then get a bare pointer without a length, so the frame has to be
 * long enough for the field asked for. ReplyCrcOk is the one that also takes the size.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/frame.h"
#include "protocol/reply.h"

using namespace orlenta;

namespace {

// A reply frame with its CRC appended the way the device appends it.
std::vector<std::uint8_t> Reply(std::vector<std::uint8_t> head) {
  AppendCrc(head);
  return head;
}

TEST(ReplyFields, AddressComesFromTheHeadOfTheFrame) {
  // The temporary vector lives until the end of the full expression, so the pointer stays valid
  // during the call.
  EXPECT_EQ(ReplyAddress(Reply({0x2C, 0x01, 0x4A}).data()), 300);
  EXPECT_EQ(ReplyAddress(Reply({0xFF, 0xFF, 0x4A}).data()), 65535);
}

TEST(ReplyFields, SerialYearAndParameterCount) {
  const auto f = Reply({0x01, 0x00, 0x44, 0x07, 0x2E, 0xE0, 0x02});
  const TSerialReply s = ReplySerial(f.data());
  // The serial number is sent high byte first, 0x2EE0 = 12000, while the address in the same frame
  // goes low byte first.
  EXPECT_EQ(s.Serial, 12000);
  EXPECT_EQ(s.YearLess2000, 7);
  EXPECT_EQ(s.ParamCount, 2);
  EXPECT_TRUE(ReplyCrcOk(f.data(), static_cast<std::uint8_t>(f.size())));
}

TEST(ReplyFields, ParamInfoScaleUnitAndPoint) {
  const auto f = Reply({0x01, 0x00, 0x41, 0x43, 0x2D, 0x33, 0x33, 0x04, 0x02, 0x00});
  ASSERT_EQ(f.size(), 12u);
  const TParamInfoReply p = ReplyParamInfo(f.data());
  EXPECT_EQ(p.Scale, static_cast<double>(173.2f));
  EXPECT_EQ(p.Unit, 4);
  EXPECT_EQ(p.Dp, 2);
}

TEST(ReplyFields, ValueAndSingleByte) {
  const auto f = Reply({0x05, 0x00, 0x40, 0xBF, 0x80, 0x00, 0x00, 0x00});
  EXPECT_EQ(ReplyNumber(f.data()), -1.0);
  EXPECT_EQ(ReplyByte(Reply({0x05, 0x00, 0x43, 0x04}).data()), 4);
}

TEST(ReplyFields, InfoTextIsTheSixtyFourBytesAsSent) {
  std::vector<std::uint8_t> head = {0x01, 0x00, 0x45};
  // Puts a zero at index 3 and bytes 0xE0 to 0xE2 elsewhere, so stopping at a zero or converting
  // the text would show.
  for (int i = 0; i < 64; ++i) head.push_back(static_cast<std::uint8_t>(i == 3 ? 0 : 0xE0 + (i % 3)));
  const auto f = Reply(head);
  const std::string text = ReplyInfoBytes(f.data());
  ASSERT_EQ(text.size(), 64u);
  EXPECT_EQ(static_cast<std::uint8_t>(text[0]), 0xE0);
  EXPECT_EQ(text[3], '\0');
}

TEST(ReplyFields, CrcCheckRefusesADamagedReply) {
  auto f = Reply({0x01, 0x00, 0x43, 0x01});
  EXPECT_TRUE(ReplyCrcOk(f.data(), 6));
  // Index 5 is the last CRC byte, so damage to the CRC itself must be noticed too.
  f[5] ^= 0x01;
  EXPECT_FALSE(ReplyCrcOk(f.data(), 6));
}

}  // namespace
