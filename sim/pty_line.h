#pragma once
// A pseudo-terminal standing in for a USB to RS-485 converter. The tool opens the slave
// side through a symbolic link that stays at the same path while the pseudo-terminal
// behind it changes from one plug-in to the next.

#include <string>
#include <termios.h>

#include "sim/line.h"

namespace orlenta::sim {

class PtyLine : public Line {
 public:
  PtyLine(std::string link_path, speed_t speed) : link_path_(std::move(link_path)), speed_(speed) {}
  ~PtyLine() override { Close(); }
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  void Open() override;
  // Closes the master, which the tool sees as the device vanishing, and removes the
  // link unless something else has taken its place meanwhile.
  void Close() override;
  int Fd() const override { return master_; }
  std::string Describe() const override { return link_path_ + " -> " + slave_name_; }
  // What the tool set on the slave side: the master shares the slave's settings.
  std::optional<speed_t> ToolSpeed() const override;

 private:
  void PlaceLink();

  std::string link_path_;
  speed_t speed_;
  int master_ = -1;
  std::string slave_name_;
};

}  // namespace orlenta::sim
