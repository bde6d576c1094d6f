#pragma once
// A real serial port, for trying the tool against the simulator across a cable.

#include <string>
#include <termios.h>

#include "sim/line.h"

namespace orlenta::sim {

class SerialLine : public Line {
 public:
  SerialLine(std::string path, speed_t speed, int baud) : path_(std::move(path)), speed_(speed), baud_(baud) {}
  ~SerialLine() override { Close(); }
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  void Open() override;
  void Close() override;
  int Fd() const override { return fd_; }
  std::string Describe() const override { return path_ + " at " + std::to_string(baud_) + " Bd"; }
  // The port runs at the speed set here; the cable's far end is another machine's business.
  std::optional<speed_t> ToolSpeed() const override { return std::nullopt; }

 private:
  std::string path_;
  speed_t speed_;
  int baud_;
  int fd_ = -1;
};

}  // namespace orlenta::sim
