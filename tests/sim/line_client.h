#pragma once
// The tool's end of the simulated line, opened with nothing but termios.

#include <chrono>
#include <string>
#include <termios.h>

#include "tests/sim/frames.h"

namespace orlenta::simtest {

using std::chrono::milliseconds;

class LineClient {
 public:
  // Opens the path (following the link) raw, 8N1 at 9600 Bd, the meters' default speed.
  // Throws std::runtime_error.
  explicit LineClient(const std::string& path);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Sets both directions of this end to the speed on the open line, as the tool's
  // QSerialPort::setBaudRate does. Throws std::runtime_error.
  void SetSpeed(speed_t speed);

  void Write(const Bytes& bytes);
  // What came until n bytes were there or the time-out ran out.
  Bytes Read(std::size_t n, milliseconds timeout = milliseconds(2000));
  // Everything that comes before the line has been quiet for `quiet` (for the first
  // byte: `first`, if longer), or the time-out.
  Bytes ReadUntilQuiet(milliseconds quiet, milliseconds timeout = milliseconds(3000), milliseconds first = {});
  Bytes Exchange(const Bytes& request, std::size_t reply_len, milliseconds timeout = milliseconds(2000));

  // True once the other end has gone away (the simulator hung up), within the time-out.
  bool WaitHungUp(milliseconds timeout = milliseconds(2000));

 private:
  int fd_ = -1;
};

}  // namespace orlenta::simtest
