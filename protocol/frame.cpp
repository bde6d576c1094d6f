/*
 * Places the address and the CRC in a frame, byte by byte, so the host's byte order does not
 * matter: address 0x0102 goes out as 02 01.
 */
#include "protocol/frame.h"

#include "protocol/crc.h"

namespace orlenta {

void PutAddress(std::uint8_t* at, std::uint16_t address) {
  at[0] = static_cast<std::uint8_t>(address & 0xFFu);
  at[1] = static_cast<std::uint8_t>(address >> 8);
}

std::uint16_t AddressAt(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

// The buffer must have room for two bytes past len_before_crc, which has to fit 16 bits.
std::size_t AppendCrc(std::uint8_t* frame, std::size_t len_before_crc) {
  // Crc16 gives its bytes already swapped: its high byte is the one sent first.
  const std::uint16_t crc = Crc16(frame, static_cast<std::uint16_t>(len_before_crc));
  frame[len_before_crc] = static_cast<std::uint8_t>(crc >> 8);
  frame[len_before_crc + 1] = static_cast<std::uint8_t>(crc & 0xFFu);
  return len_before_crc + kCrcLen;
}

void AppendCrc(std::vector<std::uint8_t>& frame) {
  const std::size_t len = frame.size();
  // Grown before data() is taken, as resizing may move the bytes.
  frame.resize(len + kCrcLen);
  AppendCrc(frame.data(), len);
}

}  // namespace orlenta
