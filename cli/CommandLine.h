#pragma once
// orlenta-cli's command line: the options common to every command, the command and its
// arguments, and the options of single commands.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "cli/CliSettings.h"
#include "cli/LineSession.h"

namespace orlenta::cli {

struct TCommandLine {
  TLineSettings Line;
  bool TimeoutGiven = false;  // a scan works out its own time-out otherwise
  bool Json = false;
  QString Command;
  QStringList Args;

  // poll
  int Pause = 100;
  std::optional<long long> Count;
  std::optional<double> Duration;
  std::optional<QString> Csv;
  // scan
  int From = 0;
  int To = 247;
  std::optional<QString> Bauds;
  // load
  bool DryRun = false;
  bool WithAddress = false;
  // raw
  std::optional<int> ReplyLen;
};

// Reads the settings file the command line names: cfg.xml in the working folder, or the
// user's with --user-settings.
using TSettingsReader = std::function<TFileSettings(const QString& file_name)>;

// Reads the arguments (the program's name first). --help and --version are printed
// here, and give nothing back; a bad command line throws a usage error.
std::optional<TCommandLine> ParseCommandLine(const QStringList& arguments, const TSettingsReader& read_settings);

}  // namespace orlenta::cli
