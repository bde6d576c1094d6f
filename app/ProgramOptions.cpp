#include "app/ProgramOptions.h"

#include <QCommandLineParser>

#include "app/SettingsLocation.h"

namespace orlenta {

TProgramOptions ParseProgramOptions(const QStringList &arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Service tool for a digital panel meter on an RS-485 "
                     "line: live readings, configuration, "
                     "a traffic monitor."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption user_settings = UserSettingsOption();
  parser.addOption(user_settings);
  parser.process(arguments);
  return {SettingsFile(parser.isSet(user_settings))};
}

}  // namespace orlenta
