#include "tests/sim/frames.h"

#include <cstdio>
#include <stdexcept>

#include "link/crc.h"

namespace orlenta::simtest {

Bytes WithCrc(Bytes head) {
  const std::uint16_t crc = Crc16(head.data(), static_cast<std::uint16_t>(head.size()));
  head.push_back(static_cast<std::uint8_t>(crc >> 8));
  head.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return head;
}

Bytes Request(std::uint16_t address, TCmd cmd, const Bytes& payload) {
  Bytes head{static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8), kCommands[cmd].Code};
  head.insert(head.end(), payload.begin(), payload.end());
  if (head.size() + 2 != kCommands[cmd].ReqLen) throw std::invalid_argument("payload of the wrong length");
  return WithCrc(std::move(head));
}

bool CrcOk(const Bytes& frame) {
  return frame.size() >= 2 && Crc16(frame.data(), static_cast<std::uint16_t>(frame.size())) == 0;
}

std::uint16_t FrameAddress(const Bytes& frame) {
  return frame.size() < 2 ? 0 : static_cast<std::uint16_t>(frame[0] | frame[1] << 8);
}

Bytes ReplyData(const Bytes& frame) {
  if (frame.size() < 5) return {};
  return Bytes(frame.begin() + 3, frame.end() - 2);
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
