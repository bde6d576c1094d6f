#pragma once
// The command table, the one query object and the request frame.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/frame.h"

namespace orlenta {

// Command numbers: rows of kCommands.
enum TCmd : std::uint8_t {
  WriteParamInfo = 0,
  ReadParamInfo = 1,
  WriteOutputLevel = 2,
  ReadOutputLevel = 3,
  ReadValue = 4,
  WriteBrightness = 5,
  ReadBrightness = 6,
  WriteAddress = 7,
  ReadAddress = 8,
  WriteInfoText = 9,
  ReadInfoText = 10,
  WriteMaxSetpoint = 11,
  ReadMaxSetpoint = 12,
  WriteMinSetpoint = 13,
  ReadMinSetpoint = 14,
  ReadSerial = 15,
};

constexpr std::size_t kCommandCount = 16;
constexpr std::size_t kFrameSize = 128;

struct TCommand {
  // As people see it in logs and type it in commands; the same as the TCmd name.
  std::string_view Name;
  std::uint8_t Code;
  std::uint8_t ReqLen;  // whole request frame, CRC included
  std::uint8_t AnsLen;  // whole reply frame, CRC included
};

// The device's commands, indexed by command number: the one table, for the tool and
// the device side alike.
inline constexpr std::array<TCommand, kCommandCount> kCommands{{
    {"WriteParamInfo", 0x01, 12, 6},
    {"ReadParamInfo", 0x41, 6, 12},
    {"WriteOutputLevel", 0x21, 6, 6},
    {"ReadOutputLevel", 0x61, 5, 6},
    {"ReadValue", 0x40, 6, 10},
    {"WriteBrightness", 0x03, 6, 6},
    {"ReadBrightness", 0x43, 5, 6},
    {"WriteAddress", 0x00, 7, 6},
    {"ReadAddress", 0x4A, 5, 5},
    {"WriteInfoText", 0x05, 69, 6},
    {"ReadInfoText", 0x45, 5, 69},
    {"WriteMaxSetpoint", 0x06, 6, 6},
    {"ReadMaxSetpoint", 0x46, 5, 6},
    {"WriteMinSetpoint", 0x07, 6, 6},
    {"ReadMinSetpoint", 0x47, 5, 6},
    {"ReadSerial", 0x44, 5, 9},
}};

using TFrame = std::array<std::uint8_t, kFrameSize>;

// What Send needs of the outside world: the serial line and the reply time-out.
// The main window plugs in the real port and timer; tests plug in a recorder.
class TLine {
 public:
  virtual ~TLine() = default;
  // Empties the receive buffers; opens the port first if needed and throws if it cannot.
  virtual void DiscardInput() = 0;
  virtual void DiscardOutput() = 0;
  // Queues the bytes and returns at once.
  virtual void WriteBlock(const std::uint8_t* data, std::size_t len) = 0;
  // Starts the reply time-out unless it runs already: a running one keeps its elapsed time.
  virtual void StartReplyTimeout() = 0;
};

class TQuery {
 public:
  explicit TQuery(TLine* line = nullptr) : line_(line) {}

  std::uint16_t Adr = 0;
  std::uint8_t Code = 0;
  std::uint8_t CmdNo = 0;
  std::uint8_t ReqLen = 0;
  // Read by the reply worker while the user-interface thread may select a new command.
  std::atomic<std::uint8_t> AnsLen{0};
  std::array<std::uint8_t, 128> Data{};  // payload, numbered from 1
  std::uint8_t DataLen = 0;
  // The request frame last built by Send: this query's own, so that two lines never
  // share one.
  TFrame TxFrame{};

  void SetCommand(std::uint8_t n);
  void ClearData();
  void AddByte(std::uint8_t b);
  // Builds the frame into TxFrame, empties the line, writes the frame and starts the
  // reply time-out. Throws whatever the line throws (a port that cannot be opened);
  // nothing is written then.
  void Send();

  void SetLine(TLine* line) { line_ = line; }

 private:
  TLine* line_;
};

// Builds the request frame of a query into frame and returns its length (ReqLen).
std::uint8_t BuildFrame(const TQuery& q, TFrame& frame);

// The query a page sends through; throws before start-up has given it one.
TQuery& RequireQuery(TQuery* query);

}  // namespace orlenta
