/*
 * Prepares a request and puts it on the line. InitCommands must fill the command table before
 * SetCommand copies a code and both lengths from it. SetCommand also empties the payload, so
 * AddByte comes after it; Send then builds the frame in the shared TxFrame and writes it out.
 */
#include "link/typeCMD.h"

#include <algorithm>
#include <stdexcept>

#include "link/crc.h"

namespace orlenta {

std::array<TCommand, kCommandCount> CommandTable{};
std::array<std::uint8_t, kFrameSize> TxFrame{};
std::array<std::uint8_t, kFrameSize> RxFrame{};
TQuery* Query = nullptr;

TQuery& RequireQuery() {
  if (!Query) throw std::logic_error("the device link is not set up yet");
  return *Query;
}

void InitCommands() { CommandTable = kCommands; }

void TQuery::SetCommand(std::uint8_t n) {
  if (n >= kCommandCount) throw std::out_of_range("command number out of range");
  CmdNo = n;
  ClearData();
  Code = CommandTable[n].Code;
  ReqLen = CommandTable[n].ReqLen;
  AnsLen = CommandTable[n].AnsLen;
}

void TQuery::ClearData() { DataLen = 0; }

void TQuery::AddByte(std::uint8_t b) {
  // The count rises before the store, so the payload starts at Data[1] and the array holds one
  // byte less than its size.
  if (DataLen + 1u >= Data.size()) throw std::length_error("request payload is full");
  ++DataLen;
  Data[DataLen] = b;
}

std::uint8_t BuildFrame(const TQuery& q, std::array<std::uint8_t, kFrameSize>& frame) {
  const std::uint8_t len = q.ReqLen;
  if (len < kFrameOverhead) throw std::logic_error("no command selected");
  frame[0] = static_cast<std::uint8_t>(q.Adr & 0xFFu);
  frame[1] = static_cast<std::uint8_t>(q.Adr >> 8);
  frame[2] = q.Code;
  // Payload beyond ReqLen - 5 would land on the CRC or past the frame and never be
  // sent, so copying it is skipped: the frame on the wire is the same either way.
  const std::uint8_t payload = std::min<std::uint8_t>(q.DataLen, len - kFrameOverhead);
  std::copy_n(q.Data.begin() + 1, payload, frame.begin() + 3);
  // With ReqLen 6, one payload byte sits at 3, the CRC covers bytes 0 to 3 and lands in 4 and 5,
  // high byte first.
  const std::uint16_t crc = Crc16(frame.data(), static_cast<std::uint16_t>(len - 2));
  frame[len - 2] = static_cast<std::uint8_t>(crc >> 8);
  frame[len - 1] = static_cast<std::uint8_t>(crc & 0xFFu);
  return len;
}

void TQuery::Send() {
  if (line_ == nullptr) throw std::logic_error("the query has no line to send on");
  const std::uint8_t len = BuildFrame(*this, TxFrame);
  // Bytes left from an earlier exchange could otherwise be taken for this reply. The frame is
  // built before this, so a throw there leaves the line untouched.
  line_->DiscardInput();
  line_->DiscardOutput();
  line_->WriteBlock(TxFrame.data(), len);
  line_->StartReplyTimeout();
}

}  // namespace orlenta
