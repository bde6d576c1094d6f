#pragma once
// The layout every frame shares, request or reply: address low byte, address high
// byte, command code, data, CRC. Written here once so that the tool, the simulated
// device and the tests cannot drift apart on where a field sits.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orlenta {

using TBytes = std::vector<std::uint8_t>;

// The first data byte, after the address (2) and the command code (1).
inline constexpr std::size_t kDataStart = 3;
inline constexpr std::size_t kCrcLen = 2;
// What every frame carries besides its data.
inline constexpr std::uint8_t kFrameOverhead = kDataStart + kCrcLen;

// A device address as it goes on the wire, low byte first: at the head of every
// frame, and in the payload of WriteAddress.
void PutAddress(std::uint8_t* at, std::uint16_t address);
std::uint16_t AddressAt(const std::uint8_t* at);

// Writes the CRC of the first len_before_crc bytes right behind them, in wire order,
// and returns the length of the whole frame.
std::size_t AppendCrc(std::uint8_t* frame, std::size_t len_before_crc);
// The same for a frame kept in a vector, which grows by the CRC.
void AppendCrc(std::vector<std::uint8_t>& frame);

}  // namespace orlenta
