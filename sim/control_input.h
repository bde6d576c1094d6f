#pragma once
// Control lines from standard input. At end of input the simulator carries on: it is
// then simply no longer controlled.

#include <string>
#include <vector>

namespace orlenta::sim {

class ControlInput {
 public:
  explicit ControlInput(int fd) : fd_(fd) {}

  // -1 once the input has ended.
  int Fd() const { return fd_; }
  // Call when Fd is readable; reads once, so it cannot block, and returns the lines
  // completed by it, without their line ends.
  std::vector<std::string> ReadLines();

 private:
  int fd_;
  std::string partial_;
};

}  // namespace orlenta::sim
