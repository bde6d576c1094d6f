#pragma once
// The simulator's end of the serial line.

#include <optional>
#include <string>
#include <termios.h>

namespace orlenta::sim {

class Line {
 public:
  virtual ~Line() = default;
  // Throws std::system_error.
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Non-blocking, raw; -1 while closed.
  virtual int Fd() const = 0;
  // Where the tool finds it, for the ready line.
  virtual std::string Describe() const = 0;
  // The speed the tool has set its end to, where the tool sets it itself: read afresh
  // on every call, because the tool may change it on an open line. Unset where the
  // simulator sets the line's speed itself (a real port) or cannot read it.
  virtual std::optional<speed_t> ToolSpeed() const = 0;
};

}  // namespace orlenta::sim
