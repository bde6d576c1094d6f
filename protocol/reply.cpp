/*
 * Picks fields out of a raw reply at fixed offsets. Apart from ReplyCrcOk nothing here takes a
 * length, so the caller must already know that the frame is long enough for the field it asks for.
 */
#include "protocol/reply.h"

#include "protocol/crc.h"
#include "protocol/float.h"
#include "protocol/frame.h"

namespace orlenta {
namespace {

const std::uint8_t* Data(const std::uint8_t* frame) { return frame + kDataStart; }

}  // namespace

bool ReplyCrcOk(const std::uint8_t* frame, std::uint8_t len) { return Crc16(frame, len) == 0; }

std::uint16_t ReplyAddress(const std::uint8_t* frame) { return AddressAt(frame); }

std::uint8_t ReplyByte(const std::uint8_t* frame) { return Data(frame)[0]; }

double ReplyNumber(const std::uint8_t* frame) { return BytesToFloat(WireWord(Data(frame))); }

TParamInfoReply ReplyParamInfo(const std::uint8_t* frame) {
  // Indexes count from the data, so data[4] is byte 7 of the frame.
  const std::uint8_t* data = Data(frame);
  return {ReplyNumber(frame), data[4], data[5]};
}

TSerialReply ReplySerial(const std::uint8_t* frame) {
  const std::uint8_t* data = Data(frame);
  // Unlike the address, the serial number goes high byte first.
  return {data[0], static_cast<std::uint16_t>(data[1] * 256 + data[2]), data[3]};
}

// The length is given outright, so zero bytes inside the text are kept.
std::string ReplyInfoBytes(const std::uint8_t* frame) {
  return std::string(reinterpret_cast<const char*>(Data(frame)), kInfoTextLen);
}

}  // namespace orlenta
