#pragma once
// The real main window ready for its readings cycle, for the bench programs: made as
// program entry makes it, with a cfg.xml of its own in a folder of its own whose port
// table maps COM3 to the simulator's line, started, on the readings page, the three
// parameters ticked and the pause typed into its field. Pressing "Чтение показаний"
// (BitBtn1) is left to the caller. Needs the application object.

#include <QString>
#include <QTemporaryDir>
#include <functional>

#include "app/Unit1.h"
#include "app/main.h"

namespace orlenta::bench {

class TReadingsWindow {
 public:
  TReadingsWindow(const QString& link, int baud, int pause_ms);

  Tz& Window() { return z_; }

 private:
  // Start-up reads cfg.xml from the working folder: written before the window is made.
  static bool WriteCfg(const QString& folder, const QString& link, int baud, int pause_ms);

  QTemporaryDir work_;
  bool cfg_written_;
  Tz z_;
  TForm1 form1_;
};

// SIGTERM and SIGINT call this between two events, through a socket the event loop
// watches: nothing polls for them.
void OnStopSignals(std::function<void()> stop);

}  // namespace orlenta::bench
