#pragma once
// Request frames built by the tests themselves, from the command table and the frame
// layout of the core (whose CRC and address bytes test_core pins to known frames), so
// that a fault in the tool's own frame building cannot hide one in the simulator.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/typeCMD.h"

namespace orlenta::simtest {

using Bytes = std::vector<std::uint8_t>;

// The CRC appended as it goes on the wire.
Bytes WithCrc(Bytes head);

// address low byte, high byte, code, payload, CRC. Throws std::invalid_argument if the
// payload does not make the command's request length.
Bytes Request(std::uint16_t address, TCmd cmd, const Bytes& payload = {});

bool CrcOk(const Bytes& frame);
std::uint16_t FrameAddress(const Bytes& frame);
// The data bytes of a reply: after address and code, before the CRC.
Bytes ReplyData(const Bytes& frame);

std::size_t ReplyLen(TCmd cmd);

// Upper-case hex without separators, as the simulator's state line shows bytes.
std::string HexString(const Bytes& bytes);
std::string Show(const Bytes& bytes);  // with spaces, for failure messages

}  // namespace orlenta::simtest
