#include "tests/sim/frames.h"

#include <cstdio>
#include <stdexcept>

#include "protocol/crc.h"
#include "protocol/frame.h"

namespace orlenta::simtest {

Bytes WithCrc(Bytes head) {
  AppendCrc(head);
  return head;
}

Bytes Request(std::uint16_t address, TCmd cmd, const Bytes& payload) {
  Bytes head(kDataStart);
  PutAddress(head.data(), address);
  head[2] = kCommands[cmd].Code;
  head.insert(head.end(), payload.begin(), payload.end());
  if (head.size() + kCrcLen != kCommands[cmd].ReqLen) throw std::invalid_argument("payload of the wrong length");
  return WithCrc(std::move(head));
}

bool CrcOk(const Bytes& frame) {
  return frame.size() >= kCrcLen && Crc16(frame.data(), static_cast<std::uint16_t>(frame.size())) == 0;
}

std::uint16_t FrameAddress(const Bytes& frame) {
  return frame.size() < 2 ? 0 : AddressAt(frame.data());
}

Bytes ReplyData(const Bytes& frame) {
  if (frame.size() < kFrameOverhead) return {};
  return Bytes(frame.begin() + kDataStart, frame.end() - kCrcLen);
}

std::size_t ReplyLen(TCmd cmd) { return kCommands[cmd].AnsLen; }

std::string HexString(const Bytes& bytes) {
  std::string text;
  char buf[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    text += buf;
  }
  return text;
}

std::string Show(const Bytes& bytes) {
  std::string text;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    text += buf;
  }
  return text.empty() ? "(nothing)" : text;
}

}  // namespace orlenta::simtest
