#pragma once
// orlenta-cli against the simulated meters: a private working folder (so no cfg.xml of
// anyone else's is read), the simulator on a pseudo-terminal with its traffic log on,
// and the program run on its line.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/sim_traffic.h"
#include "tests/support/sim_process.h"

namespace orlenta::clitest {

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The simulator with these arguments and -v, then these control lines for its meters.
  void StartSim(const std::vector<std::string>& args = {}, const std::vector<std::string>& setup = {});
  // "-d <link>" and the arguments.
  QStringList OnLine(const QStringList& args) const;
  // orlenta-cli on the simulator's line.
  CliResult Cli(const QStringList& args, int timeout_ms = 30000);
  // orlenta-cli with exactly these arguments.
  CliResult Bare(const QStringList& args, int timeout_ms = 30000);
  // Runs it on the line and expects status 0 and nothing on standard error.
  std::string CliOk(const QStringList& args);
  // The same, for a command with --json: its one line as an object.
  QJsonObject CliJson(const QStringList& args);

  // A control line that must be taken ("ok ...").
  void Sim(const std::string& line);
  std::map<std::string, std::string> State(std::optional<std::uint16_t> address = std::nullopt);

  // How far the simulator's log has come: what comes after it is new.
  std::size_t LogMark() const;
  std::string LogSince(std::size_t mark) const;
  // The requests the meters took since the mark.
  std::vector<LoggedFrame> RequestsSince(std::size_t mark) const;
  // Proves that nothing reached the line since the mark: the reply to a probe request
  // comes after anything sent before it, and the probe must be all there is.
  void ExpectNothingSentSince(std::size_t mark, std::uint16_t address = 0);

  QString WorkFile(const QString& name) const;
  static std::string ReadText(const QString& path);
  static void WriteText(const QString& path, const QByteArray& text);

  QTemporaryDir dir_;
  orlenta::testing::SimProcess sim_;
};

// Parses one JSON object, failing the test if it is not one.
QJsonObject ParseObject(const std::string& text);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace orlenta::clitest
