#pragma once
// The MBAP header of Modbus TCP: transaction id, protocol id (0), length (of the unit id
// and the PDU), unit id. Frames are taken off the bytes a client sent, and answers put
// into a frame of their own; the PDU itself is Qt Serial Bus's.

#include <QByteArray>
#include <QModbusPdu>
#include <cstdint>

namespace orlenta::gateway {

struct TMbapFrame {
  QByteArray Header;  // the seven bytes as they came
  std::uint8_t UnitId = 0;
  QModbusRequest Request;
};

enum class TTake {
  Frame,     // one whole frame taken off the front
  NeedMore,  // the frame is not whole yet
  Refuse,    // a header that lies (protocol id not 0, a length outside 2 to 254): close
};

TTake TakeMbapFrame(QByteArray& pending, TMbapFrame& frame);

// The answer's frame: the request's transaction and protocol ids, the length, the unit id.
QByteArray MbapReply(const TMbapFrame& request, const QModbusResponse& response);

}  // namespace orlenta::gateway
