/*
 * Builds Modbus TCP read requests and cuts the answers out of a byte stream. The pending bytes
 * must carry over between calls of TakeMbapAnswer: NeedMore and Broken leave them as they are,
 * while Answer removes one frame, so several buffered answers come out one per call. AnswerStatus
 * then judges a frame by the request's unit, function and count; it doesn't compare the
 * transaction id.
 */
#include "bench/mbap_client.h"

namespace orlenta::bench {
namespace {

constexpr std::size_t kHeader = 7;  // transaction, protocol, length, unit
constexpr std::uint8_t kExceptionBit = 0x80;

std::uint16_t Word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

}  // namespace

std::array<std::uint8_t, 12> MbapReadRequest(std::uint16_t transaction, std::uint8_t unit, std::uint8_t function,
                                             std::uint16_t start, std::uint16_t count) {
  const auto hi = [](std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); };
  const auto lo = [](std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); };
  return {hi(transaction), lo(transaction), 0, 0, 0, 6, unit, function, hi(start), lo(start), hi(count), lo(count)};
}

TMbapTake TakeMbapAnswer(std::vector<std::uint8_t>& pending, TMbapAnswer& answer) {
  if (pending.size() < kHeader) return TMbapTake::NeedMore;
  const std::uint16_t length = Word(&pending[4]);  // the unit id and the PDU
  if (Word(&pending[2]) != 0 || length < 2 || length > 254) return TMbapTake::Broken;
  // The length field counts from the unit id on, after the first 6 bytes. Two registers give a
  // length of 7 (unit, function, byte count, 4 data bytes), so 13 bytes in all.
  const std::size_t whole = 6 + std::size_t{length};
  if (pending.size() < whole) return TMbapTake::NeedMore;
  answer.Transaction = Word(&pending[0]);
  answer.Unit = pending[6];
  answer.Pdu.assign(pending.begin() + kHeader, pending.begin() + static_cast<std::ptrdiff_t>(whole));
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
  return TMbapTake::Answer;
}

int AnswerStatus(const TMbapAnswer& answer, std::uint8_t unit, std::uint8_t function, std::uint16_t count) {
  const std::vector<std::uint8_t>& pdu = answer.Pdu;
  if (answer.Unit != unit || pdu.empty()) return kModbusNonsense;
  if (pdu[0] == (function | kExceptionBit)) return pdu.size() == 2 && pdu[1] != 0 ? pdu[1] : kModbusNonsense;
  const std::size_t bytes = 2 * std::size_t{count};
  // For two registers, the PDU must have 6 bytes and a byte count of 4.
  if (pdu[0] != function || pdu.size() != 2 + bytes || pdu[1] != bytes) return kModbusNonsense;
  return kModbusRegisters;
}

}  // namespace orlenta::bench
