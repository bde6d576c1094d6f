#pragma once
// The whole program in a test: the main window and the port dialog, started in a
// private working folder with its own cfg.xml, optionally on a simulated device.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/main.h"
#include "link/ManualClock.h"
#include "simline/SimulatedLine.h"
#include "tests/support/box_watcher.h"
#include "tests/support/sim_process.h"

namespace orlenta::testing {

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteCfg(const std::string& text);
  std::string ReadFile(const char* name = "cfg.xml") const;
  // A cfg.xml that maps COM3 to the simulator's line.
  void WriteCfgForSim(const std::string& pause = "100");

  // Program entry: the window and the dialog, not shown yet.
  void MakeProgram();
  // Program entry: the window, the dialog, then showing the window runs start-up.
  void StartProgram();
  // Starts the simulator with these arguments, then the program on it.
  void StartOnSim(const std::vector<std::string>& sim_args = {});
  // The same with the simulated meters in memory and the program on a test's clock:
  // time passes as Until lets it, and a program made anew finds the same meters.
  void StartOnSimulatedLine(const std::vector<std::string>& sim_args = {});
  // Runs until done holds: on the test's clock, for `limit` of its time at most, when
  // the program is on simulated meters in memory; else for `limit` of real time.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // The simulator's traffic log (its -v) so far, in memory or from orlenta-sim.
  std::string SimTraffic() const;
  // Closes the main window; true when it closed.
  bool CloseProgram();

  // A control line to the simulator, which must answer "ok".
  void Sim(const std::string& line);

  std::vector<QString> BoxTexts() const;
  // Runs the event loop until no reply is awaited any more.
  bool WaitIdle(int timeout_ms = 3000);

  QTemporaryDir dir_;
  QString old_cwd_;
  BoxWatcher boxes_;
  SimProcess sim_;
  // The meters in memory and the clock of the program on them (StartOnSimulatedLine).
  std::unique_ptr<TManualClock> clock_;
  std::unique_ptr<TSimulatedLine> line_;
  std::unique_ptr<Tz> z_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace orlenta::testing
