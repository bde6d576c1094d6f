/*
 * Checks the payload builders against fixed bytes and the readers that take such bytes apart
 * again. A scale goes from text through ScaleToWire into ParamInfoPayload, and ParamInfoOfPayload
 * must return the same float, unit and point position. Info text is brought to a fixed length when
 * it is built, and ends at the first zero byte when it is read.
 */
#include "protocol/payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/reply.h"
#include "protocol/scale_wire.h"

using namespace orlenta;

namespace {

TEST(Payloads, AddressGoesLowByteFirst) {
  EXPECT_EQ(AddressPayload(300), (TBytes{0x2C, 0x01}));
  EXPECT_EQ(AddressPayload(65535), (TBytes{0xFF, 0xFF}));
}

// The page's request for "173.2" in unit 4 of parameter 2, byte for byte, and the same
// bytes read back as the monitor and the simulated meter read them.
TEST(Payloads, ParamInfoIsNumberScaleUnitAndPointAndReadsBack) {
  // The result carries both the number, 43 2D 33 33, and the point position, 2, which ends the
  // payload.
  const TScaleWire scale = ScaleToWire("173.2");
  const TBytes payload = ParamInfoPayload(2, scale, 4);
  EXPECT_EQ(payload, (TBytes{0x02, 0x43, 0x2D, 0x33, 0x33, 0x04, 0x02}));
  const auto read = ParamInfoOfPayload(payload.data(), payload.size());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Param, 2);
  EXPECT_EQ(read->Scale, 173.2f);
  EXPECT_EQ(read->Unit, 4);
  EXPECT_EQ(read->Dp, 2);
  // One byte short of the seven has to give an empty result instead of a partly filled one.
  EXPECT_FALSE(ParamInfoOfPayload(payload.data(), payload.size() - 1));
}

struct TTextCase {
  std::string In;
  std::string Sent;
};

TEST(Payloads, InfoTextIsPaddedWithSpacesAndCutToTheMetersLength) {
  const std::string full(kInfoTextLen, 'x');
  const TTextCase cases[] = {
      {"", std::string(kInfoTextLen, ' ')},
      {"Щит", "Щит" + std::string(kInfoTextLen - 6, ' ')},  // UTF-8 bytes count as given
      {full, full},
      {full + "yz", full},
  };
  for (const TTextCase& c : cases) {
    EXPECT_EQ(InfoTextPayload(c.In), c.Sent) << c.In;
    EXPECT_EQ(InfoTextPayload(c.In).size(), static_cast<std::size_t>(kInfoTextLen));
  }
}

TEST(Payloads, InfoTextEndsAtTheFirstZeroByte) {
  const std::vector<std::uint8_t> text = {'A', 'b', 0, 'c', 0};
  EXPECT_EQ(InfoTextOf(text.data(), text.size()), "Ab");
  // Here the length ends the text before any zero byte is reached, so both limits count.
  EXPECT_EQ(InfoTextOf(text.data(), 2), "Ab");
  EXPECT_EQ(InfoTextOf(text.data(), 0), "");
  const std::vector<std::uint8_t> none = {' ', 'x', ' '};
  // Spaces are kept at both ends, so the padding that InfoTextPayload adds is not trimmed on
  // reading.
  EXPECT_EQ(InfoTextOf(none.data(), none.size()), " x ");
}

}  // namespace
