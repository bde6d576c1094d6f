#pragma once
// What the command line takes from cfg.xml in the current folder, as the window reads
// it: the Ports table that maps COM numbers to devices, and the port and speed.

#include <QString>
#include <optional>

#include "link/PortTable.h"

namespace orlenta::cli {

struct TFileSettings {
  TPortTable Ports;
  std::optional<int> Port;
  std::optional<int> Baud;
  std::optional<int> Pause;
};

// A missing file gives nothing; a file that cannot be read says so on standard error
// and gives what could be read, so that a broken cfg.xml never stops a command that
// names its port itself.
TFileSettings ReadFileSettings(const QString& file_name);

}  // namespace orlenta::cli
