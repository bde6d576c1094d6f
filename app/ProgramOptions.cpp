#include "app/ProgramOptions.h"

#include <QCommandLineParser>
#include <QtGlobal>
#include <string_view>

#include "settings/SettingsLocation.h"

namespace orlenta {

void UseNoDisplayForTextOnly(int argc, const char *const *argv) {
  bool asks_for_text = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    // Qt takes its options with one dash or two, the value after a blank or '='.
    if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") || arg.starts_with("--platform="))
      return;
    if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version")
      asks_for_text = true;
  }
  // The offscreen platform draws nothing and needs nothing; it is what the tests run on.
  if (asks_for_text) qputenv("QT_QPA_PLATFORM", "offscreen");
}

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
