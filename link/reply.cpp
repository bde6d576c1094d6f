/*
 * Picks the fields out of a received reply at fixed offsets; the field readers take no length, so
 * the caller must first see that the frame is long enough.
 */
#include "link/reply.h"

#include "link/crc.h"
#include "link/float.h"

namespace orlenta {

// An intact frame gives zero because the run includes its own CRC bytes.
bool ReplyCrcOk(const std::uint8_t* frame, std::uint8_t len) { return Crc16(frame, len) == 0; }

std::uint16_t ReplyAddress(const std::uint8_t* frame) {
  return static_cast<std::uint16_t>(frame[0] + 256 * frame[1]);
}

std::uint8_t ReplyByte(const std::uint8_t* frame) { return frame[3]; }

double ReplyNumber(const std::uint8_t* frame) { return BytesToFloat(WireWord(frame + 3)); }

TParamInfoReply ReplyParamInfo(const std::uint8_t* frame) {
  return {ReplyNumber(frame), frame[7], frame[8]};
}

TSerialReply ReplySerial(const std::uint8_t* frame) {
  // The middle word has its high byte first, unlike the address: 01 02 is 258 here, 513 there.
  return {frame[3], static_cast<std::uint16_t>(frame[4] * 256 + frame[5]), frame[6]};
}

std::string ReplyInfoBytes(const std::uint8_t* frame) {
  return std::string(reinterpret_cast<const char*>(frame + 3), kInfoTextLen);
}

}  // namespace orlenta
