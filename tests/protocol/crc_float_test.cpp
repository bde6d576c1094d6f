/*
 * Checks the CRC routine and the single-precision conversions used for frames. The table-driven
 * Crc16 is held against fixed values and against a bitwise calculation written here, whose result
 * has its two bytes exchanged before it is compared. The float tests take values to four bytes,
 * highest byte first, and back through WireWord and BytesToFloat. They then probe signed zeros,
 * infinities, NaNs and the limit up to which FitsSingle accepts a double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "protocol/crc.h"
#include "protocol/float.h"

using namespace orlenta;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t CrcOf(const Bytes& b) { return Crc16(b.data(), static_cast<std::uint16_t>(b.size())); }

// The textbook bitwise CRC-16/MODBUS, to check the table-driven one against.
std::uint16_t ReferenceModbus(const Bytes& b) {
  std::uint16_t crc = 0xFFFF;
  for (auto byte : b) {
    crc ^= byte;
    // This form works from the least significant bit, so the low bit is tested before the shift
    // drops it.
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

}  // namespace

TEST(CrcTables, FirstEntriesMatchTheModbusTables) {
  const Bytes hi(CrcTableHi.begin(), CrcTableHi.begin() + 8);
  const Bytes lo(CrcTableLo.begin(), CrcTableLo.begin() + 8);
  EXPECT_EQ(hi, (Bytes{0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41}));
  EXPECT_EQ(lo, (Bytes{0x00, 0xC0, 0xC1, 0x01, 0xC3, 0x03, 0x02, 0xC2}));
  // Spot checks deep in the tables, from the published Modbus serial line tables.
  EXPECT_EQ(CrcTableHi[255], 0x40);
  EXPECT_EQ(CrcTableLo[255], 0x40);
}

struct CrcCase {
  Bytes data;
  std::uint16_t crc;
};

class CrcVectors : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CrcVectors, GivesTheSwappedModbusValue) {
  const auto& c = GetParam();
  EXPECT_EQ(CrcOf(c.data), c.crc);
  const std::uint16_t standard = ReferenceModbus(c.data);
  // For the digits 1 to 9 the Modbus value is 0x4B37 and Crc16 must give 0x374B.
  EXPECT_EQ(c.crc, static_cast<std::uint16_t>((standard << 8) | (standard >> 8)));
}

// The empty case expects the start value 0xFFFF unchanged. The last case is 01 00 4A followed by
// its own result, A1 F7, which brings the remainder to 0.
INSTANTIATE_TEST_SUITE_P(Known, CrcVectors,
                         ::testing::Values(CrcCase{{}, 0xFFFF},
                                           CrcCase{{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39}, 0x374B},
                                           CrcCase{{0x61, 0x62, 0x63}, 0x4957},
                                           CrcCase{{0x01, 0x00, 0x4A}, 0xA1F7},
                                           CrcCase{{0x05, 0x00, 0x40, 0x01}, 0xF0E8},
                                           CrcCase{{0x01, 0x00, 0x4A, 0xA1, 0xF7}, 0x0000}));

TEST(Crc, MatchesTheBitwiseModbusOnEveryByteValue) {
  Bytes data;
  for (int i = 0; i < 256; ++i) {
    // Because 37 is odd, the 256 steps modulo 256 give each byte value once: 11, 48, 85 and so on.
    data.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    const std::uint16_t standard = ReferenceModbus(data);
    ASSERT_EQ(CrcOf(data), static_cast<std::uint16_t>((standard << 8) | (standard >> 8))) << "length " << data.size();
  }
}

struct FloatCase {
  float value;
  std::uint8_t bytes[4];
};

class FloatVectors : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatVectors, EncodeMostSignificantFirstAndDecodeBack) {
  const auto& c = GetParam();
  // None of the expected bytes is 0xAA, so a byte that FloatToBytes leaves unwritten makes the
  // comparison fail.
  std::uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  FloatToBytes(out, c.value);
  EXPECT_EQ(Bytes(out, out + 4), Bytes(c.bytes, c.bytes + 4));
  EXPECT_EQ(BytesToFloat(WireWord(c.bytes)), static_cast<double>(c.value));
}

INSTANTIATE_TEST_SUITE_P(Known, FloatVectors,
                         ::testing::Values(FloatCase{173.2f, {0x43, 0x2D, 0x33, 0x33}},
                                           FloatCase{1.0f, {0x3F, 0x80, 0x00, 0x00}},
                                           FloatCase{-1.0f, {0xBF, 0x80, 0x00, 0x00}},
                                           FloatCase{2000.0f, {0x44, 0xFA, 0x00, 0x00}},
                                           FloatCase{100.0f, {0x42, 0xC8, 0x00, 0x00}},
                                           FloatCase{0.0f, {0x00, 0x00, 0x00, 0x00}}));

TEST(Float, DecodesSignedZeroAndSpecialPatterns) {
  const double negative_zero = BytesToFloat(0x80000000u);
  EXPECT_EQ(negative_zero, 0.0);
  // The comparison above holds for both zeros, so the sign bit has to be looked at separately.
  EXPECT_TRUE(std::signbit(negative_zero));
  EXPECT_FALSE(std::signbit(BytesToFloat(0x00000000u)));
  EXPECT_TRUE(std::isnan(BytesToFloat(0x7FC00000u)));
  EXPECT_TRUE(std::isnan(BytesToFloat(0xFFFFFFFFu)));
  EXPECT_EQ(BytesToFloat(0x7F800000u), INFINITY);
  EXPECT_EQ(BytesToFloat(0xFF800000u), -INFINITY);
  EXPECT_EQ(BytesToFloat(0x00000001u), static_cast<double>(std::numeric_limits<float>::denorm_min()));
}

TEST(Float, WidenedValueIsTheSinglePrecisionOne) {
  // 173.2 cannot be held exactly; the device's single-precision value comes back unchanged.
  const double v = BytesToFloat(0x432D3333u);
  EXPECT_EQ(v, static_cast<double>(173.2f));
  EXPECT_NE(v, 173.2);
}

TEST(Float, FitsSingleUpToHalfAUnitAboveTheLargestFloat) {
  const double largest = std::numeric_limits<float>::max();
  // Neighbouring floats at the top of the range lie 2^104 apart, so half a step is 2^103. The tie
  // itself rounds to even, which is 2^128 and out of range, so it has to be refused.
  const double tie = largest + 0x1p103;  // half a unit in the last place above it
  EXPECT_TRUE(FitsSingle(largest));
  // As a double this lies slightly above the largest float, about 3.40282347e38, but below the
  // tie, so it still rounds down to it.
  EXPECT_TRUE(FitsSingle(3.4028235e38));  // the largest float as shown to 8 digits
  EXPECT_TRUE(FitsSingle(-std::nextafter(tie, 0.0)));
  EXPECT_EQ(static_cast<float>(std::nextafter(tie, 0.0)), std::numeric_limits<float>::max());
  EXPECT_FALSE(FitsSingle(tie));
  EXPECT_FALSE(FitsSingle(-tie));
  EXPECT_FALSE(FitsSingle(INFINITY));
  EXPECT_FALSE(FitsSingle(NAN));
}
