#pragma once
// The simulator's end of the serial line.

#include <string>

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
};

}  // namespace orlenta::sim
