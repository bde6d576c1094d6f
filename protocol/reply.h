#pragma once
// Reading the fields of a reply frame. Bytes are counted from 0; the data start at
// kDataStart (3), see protocol/frame.h.

#include <cstdint>
#include <string>

namespace orlenta {

// An intact frame, its two CRC bytes included, checks to 0.
bool ReplyCrcOk(const std::uint8_t* frame, std::uint8_t len);

// ReadAddress: the device's address from the head of the reply itself.
std::uint16_t ReplyAddress(const std::uint8_t* frame);

// The single data byte of ReadBrightness, ReadOutputLevel, the setpoints and every write.
std::uint8_t ReplyByte(const std::uint8_t* frame);

// ReadValue and ReadParamInfo: the number in bytes 3 to 6.
double ReplyNumber(const std::uint8_t* frame);

struct TParamInfoReply {
  double Scale;
  std::uint8_t Unit;  // byte 7
  std::uint8_t Dp;    // byte 8
};
TParamInfoReply ReplyParamInfo(const std::uint8_t* frame);

struct TSerialReply {
  std::uint8_t YearLess2000;  // byte 3
  std::uint16_t Serial;       // bytes 4 (high) and 5 (low)
  std::uint8_t ParamCount;    // byte 6
};
TSerialReply ReplySerial(const std::uint8_t* frame);

constexpr int kInfoTextLen = 64;
// ReadInfoText: the 64 text bytes in code page 1251, as they came.
std::string ReplyInfoBytes(const std::uint8_t* frame);

}  // namespace orlenta
