#pragma once
// cfg.xml as the program uses it: read at start-up into the settings and the port
// table, written back at shutdown into the document it was read from, so that
// everything else the file holds is kept.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <pugixml.hpp>

#include "settings/SettingsDocument.h"
#include "settings/WindowPlace.h"

namespace orlenta {

class TPortTable;

// The three settings of Main, and the places of the windows of their own.
struct TSettings {
  std::int32_t PortNum = 0;
  std::int32_t BaudRate = 0;
  std::int32_t PollPause = 0;
  // Written only once the monitor has been opened: a file of a user who never opened it
  // stays as it was.
  std::optional<TWindowPlace> MonitorPlace;
  // The meters of the line overview as the file has them, none when it has no list.
  std::optional<std::vector<std::uint16_t>> LineMeters;
  // Set once the overview has been used; only then is the list written, so that the
  // file of a user who never opened it comes back byte for byte.
  bool LineMetersUsed = false;
};

class TSettingsFile {
 public:
  explicit TSettingsFile(QString file_name) : file_name_(std::move(file_name)) {}

  // Loads the file, takes its Ports table into ports, the monitor's place and the line
  // overview's meters, then Port, Baud and Pause into settings, in this order. An error stops at its step; what was
  // read before stays.
  void Load(TSettings& settings, TPortTable& ports);

  // Told why a save failed; true to try again, false to give up without the settings.
  using RetryQuestion = std::function<bool(const QString& error)>;

  // Writes the settings into the loaded document and saves it. When start-up found
  // nothing usable, a fresh document is written, with the port and speed in use for a
  // setting that was never read; a file that was there but unusable is kept as .bak
  // first. A failed save asks whether to try again: closing without the settings is
  // the user's choice.
  void Save(TSettings& settings, std::int32_t port_in_use, std::int32_t baud_in_use, const RetryQuestion& retry);

 private:
  void StartFreshDocument();
  void WriteWithRetry(bool backed_up, const RetryQuestion& retry);

  QString file_name_;
  TSettingsDocument doc_;
  pugi::xml_node main_;  // the element Main of the loaded settings, or none
};

// <Ports><Port Number="3" Device="/dev/ttyUSB0"/></Ports>: which device a COM number
// opens. An entry without a usable number or device is passed over.
void ReadPortsTable(const TSettingsDocument& doc, TPortTable& ports);

}  // namespace orlenta
