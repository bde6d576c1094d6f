#pragma once
// What a listener on the link is told: every request written, every exchange's end,
// and bytes that arrive while no exchange is open. Plain values without Qt, so that
// any front end (a window, a command line, a log) can keep or print them.

#include <cstdint>
#include <string>
#include <vector>

#include "link/Outcome.h"
#include "protocol/frame.h"

namespace orlenta {

// Microseconds on a clock that never jumps, from an arbitrary origin.
std::int64_t MonotonicMicroseconds();

struct TRequestWritten {
  TBytes Bytes;          // the whole frame as written
  std::uint8_t CmdNo;    // row of the command table
  std::uint16_t Adr;     // the device addressed
  std::int64_t TimeUs;   // when the frame was handed to the port
};

struct TExchangeEnd {
  // The reply as taken (the command's length), or for no answer the bytes that had
  // come, which stay in the port until the next request.
  TBytes Reply;
  // Bytes beyond the reply's length already waiting when it was taken.
  TBytes Extra;
  TOutcome Outcome;
  std::uint8_t CmdNo;
  std::uint16_t Adr;
  std::int64_t TimeUs;      // when the exchange was judged
  // From the request's last byte written to the reply's last byte received; -1 when
  // no reply was taken.
  std::int64_t ResponseUs;
  // The port's own message for a port error.
  std::string Detail;
  // False when no request was open: stray bytes that made up a reply's length, or a
  // late reply after traffic was stopped.
  bool Requested;
};

struct TStrayBytes {
  TBytes Bytes;
  std::int64_t TimeUs;  // when they were received
};

// Told on the user-interface thread, in the order things happened, after the step
// that caused them has returned: never while the reply worker waits.
class TExchangeListener {
 public:
  virtual ~TExchangeListener() = default;
  virtual void RequestWritten(const TRequestWritten&) {}
  virtual void ExchangeEnded(const TExchangeEnd&) {}
  virtual void StrayBytes(const TStrayBytes&) {}
};

}  // namespace orlenta
