#pragma once
// A Modbus TCP client's side of the MBAP header, for the load client: read requests
// framed, answers taken off the bytes that came and judged. Written apart from the
// gateway's own framing, so that a fault there is not shared by the thing measuring it.

#include <array>
#include <cstdint>
#include <vector>

namespace orlenta::bench {

// How a request ended, as the load client writes it.
inline constexpr int kModbusRegisters = 0;  // the registers asked for
// 1 to 255: the exception code of an exception answer.
inline constexpr int kModbusNoAnswer = -1;  // none before the client stopped
inline constexpr int kModbusNonsense = -2;  // an answer of another unit, function or size

// Read holding (3) or input (4) registers: transaction id, protocol id 0, length 6,
// unit id, function, first register, count; every field high byte first.
std::array<std::uint8_t, 12> MbapReadRequest(std::uint16_t transaction, std::uint8_t unit, std::uint8_t function,
                                             std::uint16_t start, std::uint16_t count);

struct TMbapAnswer {
  std::uint16_t Transaction = 0;
  std::uint8_t Unit = 0;
  std::vector<std::uint8_t> Pdu;  // function code and data
};

enum class TMbapTake {
  Answer,    // one whole answer taken off the front
  NeedMore,  // not whole yet
  Broken,    // a header that frames nothing (protocol id not 0, length under 2 or over 254)
};
TMbapTake TakeMbapAnswer(std::vector<std::uint8_t>& pending, TMbapAnswer& answer);

// What an answer says to a read request of this unit, function and count.
int AnswerStatus(const TMbapAnswer& answer, std::uint8_t unit, std::uint8_t function, std::uint16_t count);

}  // namespace orlenta::bench
