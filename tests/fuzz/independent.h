#pragma once
// Independent readings the fuzz targets hold the product against: the CRC worked out
// bit by bit (the product uses tables), single precision from the wire by bit_cast,
// and what a readings row must show, from its documented rules written another way.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace orlenta::fuzz {

// CRC-16/MODBUS: reflected polynomial 0xA001, start 0xFFFF, low byte first on the wire.
inline std::uint16_t ModbusCrc(const std::uint8_t* data, std::size_t len) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Whether the last two of len bytes are the CRC of the ones before them.
inline bool CrcMatches(const std::uint8_t* frame, std::size_t len) {
  if (len < 2) return false;
  const std::uint16_t crc = ModbusCrc(frame, len - 2);
  return frame[len - 2] == (crc & 0xFF) && frame[len - 1] == (crc >> 8);
}

inline void PutCrc(std::uint8_t* frame, std::size_t len_before_crc) {
  const std::uint16_t crc = ModbusCrc(frame, len_before_crc);
  frame[len_before_crc] = static_cast<std::uint8_t>(crc & 0xFF);
  frame[len_before_crc + 1] = static_cast<std::uint8_t>(crc >> 8);
}

// Four wire bytes, most significant first, as the single-precision number they hold.
inline float WireFloat(const std::uint8_t* bytes) {
  const std::uint32_t word = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                             std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
  return std::bit_cast<float>(word);
}

// What a readings row shows: the sign, the four characters ("----" for a reading the
// row cannot show) and the position, 1 to 4, that carries the point (0: none).
struct ExpectedReading {
  char sign = ' ';
  std::string chars;
  int point = 0;
};

// The count is the product's truncation rounded on its last digit, halves up: the
// same as (t + 5) div 10 for a non-negative t. Leading zeros are blank among the
// first Dp positions, so the digit that carries the point and all after it stay.
inline ExpectedReading ExpectReading(std::uint8_t dp, double value) {
  ExpectedReading r;
  r.sign = value < 0 ? '-' : ' ';
  const double magnitude = std::fabs(value);
  const double multiplier = dp == 0 ? 1e4 : dp == 1 ? 1e3 : dp == 2 ? 1e2 : 1e1;
  const double product = magnitude * multiplier;
  if (!(product < 2147483648.0)) {
    r.chars = "----";
    return r;
  }
  const long long count = (static_cast<long long>(product) + 5) / 10;
  if (count > 9999) {
    r.chars = "----";
    return r;
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04lld", count);
  r.chars = digits;
  const std::size_t blankable = dp < 4 ? dp : 4;
  for (std::size_t i = 0; i < blankable && r.chars[i] == '0'; ++i) r.chars[i] = ' ';
  r.point = dp <= 3 ? dp + 1 : 0;
  return r;
}

}  // namespace orlenta::fuzz
