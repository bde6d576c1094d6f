#include "protocol/typeCMD.h"

#include <algorithm>
#include <stdexcept>

#include "protocol/frame.h"

namespace orlenta {

TQuery& RequireQuery(TQuery* query) {
  if (!query) throw std::logic_error("the device link is not set up yet");
  return *query;
}

void TQuery::SetCommand(std::uint8_t n) {
  if (n >= kCommandCount) throw std::out_of_range("command number out of range");
  CmdNo = n;
  ClearData();
  Code = kCommands[n].Code;
  ReqLen = kCommands[n].ReqLen;
  AnsLen = kCommands[n].AnsLen;
}

void TQuery::ClearData() { DataLen = 0; }

void TQuery::AddByte(std::uint8_t b) {
  if (DataLen + 1u >= Data.size()) throw std::length_error("request payload is full");
  ++DataLen;
  Data[DataLen] = b;
}

std::uint8_t BuildFrame(const TQuery& q, TFrame& frame) {
  const std::uint8_t len = q.ReqLen;
  if (len < kFrameOverhead) throw std::logic_error("no command selected");
  PutAddress(frame.data(), q.Adr);
  frame[2] = q.Code;
  // Payload beyond ReqLen - 5 would land on the CRC or past the frame and never be
  // sent, so copying it is skipped: the frame on the wire is the same either way.
  const std::uint8_t payload = std::min<std::uint8_t>(q.DataLen, len - kFrameOverhead);
  std::copy_n(q.Data.begin() + 1, payload, frame.begin() + kDataStart);
  AppendCrc(frame.data(), len - kCrcLen);
  return len;
}

void TQuery::Send() {
  if (line_ == nullptr) throw std::logic_error("the query has no line to send on");
  const std::uint8_t len = BuildFrame(*this, TxFrame);
  line_->DiscardInput();
  line_->DiscardOutput();
  line_->WriteBlock(TxFrame.data(), len);
  line_->StartReplyTimeout();
}

}  // namespace orlenta
