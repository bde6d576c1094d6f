/*
 * Computes the Modbus CRC a byte at a time from two tables, built from the polynomial by constant
 * expressions.
 */
#include "protocol/crc.h"

namespace orlenta {
namespace {

// Reflected table for polynomial 0xA001; the two byte tables are its halves.
constexpr std::uint16_t ReflectedEntry(unsigned i) {
  std::uint16_t t = static_cast<std::uint16_t>(i);
  for (int bit = 0; bit < 8; ++bit) t = (t & 1u) ? static_cast<std::uint16_t>((t >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(t >> 1);
  return t;
}

// Entry 1 is 0xC0C1, so CrcTableHi[1] is 0xC1 and CrcTableLo[1] is 0xC0.
constexpr std::array<std::uint8_t, 256> MakeTable(bool low_half) {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    const std::uint16_t t = ReflectedEntry(i);
    table[i] = static_cast<std::uint8_t>(low_half ? (t & 0xFFu) : (t >> 8));
  }
  return table;
}

}  // namespace

const std::array<std::uint8_t, 256> CrcTableHi = MakeTable(true);
const std::array<std::uint8_t, 256> CrcTableLo = MakeTable(false);

// hi holds the CRC's low byte, the one each data byte is folded into, which is why the result
// comes out swapped. No data gives 0xFFFF.
std::uint16_t Crc16(const std::uint8_t* data, std::uint16_t len) {
  std::uint8_t hi = 0xFF;
  std::uint8_t lo = 0xFF;
  for (std::uint16_t k = 0; k < len; ++k) {
    const std::uint8_t i = hi ^ data[k];
    hi = lo ^ CrcTableHi[i];
    lo = CrcTableLo[i];
  }
  return static_cast<std::uint16_t>(hi << 8 | lo);
}

}  // namespace orlenta
