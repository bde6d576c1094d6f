#pragma once
// CRC-16/MODBUS in the two-table form of the Modbus serial line.

#include <array>
#include <cstdint>

namespace orlenta {

extern const std::array<std::uint8_t, 256> CrcTableHi;
extern const std::array<std::uint8_t, 256> CrcTableLo;

// Returns the CRC-16/MODBUS value with its two bytes swapped: the high byte of the
// result is the byte that goes first on the wire. An intact frame, its two CRC
// bytes included, gives 0.
std::uint16_t Crc16(const std::uint8_t* data, std::uint16_t len);

}  // namespace orlenta
