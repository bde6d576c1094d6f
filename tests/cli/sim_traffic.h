#pragma once
// What reached the simulated meters, read back from the simulator's traffic log (-v):
// the frames it took as requests and the frames it sent, each with the command's name.
// Qt-free.

#include <cstdint>
#include <string>
#include <vector>

namespace orlenta::clitest {

using Bytes = std::vector<std::uint8_t>;

struct LoggedFrame {
  bool received = false;  // RX: a request taken from the line; else TX, a reply sent
  std::string command;    // as the log names it: "ReadValue"
  std::uint16_t address = 0;
  bool ours = true;      // a request for an address no meter has is logged "(not ours)"
  Bytes frame;           // whole, CRC included
  std::string line;      // the log line, for failure messages

  // The bytes between the command code and the CRC.
  Bytes Payload() const;
};

// The whole frames of a traffic log, in order; notes and dropped bytes are left out.
std::vector<LoggedFrame> LoggedFrames(const std::string& log);

// The requests a meter took (RX, addressed to a meter on the line), in order.
std::vector<LoggedFrame> Requests(const std::string& log);

// Every byte the meters' side took off the line, in order: whole frames, bytes that
// made no frame, and bytes that came at another speed.
Bytes ReceivedBytes(const std::string& log);

// Their command names, in order: {"ReadParamInfo", "ReadValue", ...}.
std::vector<std::string> CommandNames(const std::vector<LoggedFrame>& frames);

// Upper-case hex, bytes apart: "05 00 44".
std::string SpacedHex(const Bytes& bytes);
// Upper-case hex without separators, as the simulator's state line shows bytes.
std::string PlainHex(const Bytes& bytes);

}  // namespace orlenta::clitest
