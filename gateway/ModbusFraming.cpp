#include "gateway/ModbusFraming.h"

#include <QDataStream>

namespace orlenta::gateway {
namespace {

constexpr int kHeaderSize = 7;
// The length counts the unit id and the PDU: at least a function code, at most the
// 253 bytes of a PDU.
constexpr int kShortestLength = 2;
constexpr int kLongestLength = 254;

std::uint16_t WordAt(const QByteArray& bytes, int at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) << 8 |
                                    static_cast<std::uint8_t>(bytes[at + 1]));
}

}  // namespace

TTake TakeMbapFrame(QByteArray& pending, TMbapFrame& frame) {
  if (pending.size() < kHeaderSize) return TTake::NeedMore;
  const std::uint16_t protocol = WordAt(pending, 2);
  const std::uint16_t length = WordAt(pending, 4);
  if (protocol != 0 || length < kShortestLength || length > kLongestLength) return TTake::Refuse;
  const int whole = 6 + length;
  if (pending.size() < whole) return TTake::NeedMore;
  frame.Header = pending.left(kHeaderSize);
  frame.UnitId = static_cast<std::uint8_t>(pending[6]);
  frame.Request = QModbusRequest(static_cast<QModbusPdu::FunctionCode>(static_cast<std::uint8_t>(pending[7])),
                                 pending.mid(8, whole - 8));
  pending.remove(0, whole);
  return TTake::Frame;
}

QByteArray MbapReply(const TMbapFrame& request, const QModbusResponse& response) {
  QByteArray pdu;
  QDataStream stream(&pdu, QIODevice::WriteOnly);
  stream << response;
  QByteArray reply = request.Header.left(4);
  const auto length = static_cast<std::uint16_t>(pdu.size() + 1);
  reply.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
  reply.append(static_cast<char>(request.UnitId)).append(pdu);
  return reply;
}

}  // namespace orlenta::gateway
