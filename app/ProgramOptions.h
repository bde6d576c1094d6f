#pragma once
// The window's command line: --help, --version and --user-settings, read from
// the arguments the application object leaves.

#include <QString>
#include <QStringList>

namespace orlenta {

struct TProgramOptions {
  QString SettingsFile;  // cfg.xml in the working folder, or the user's
};

// The arguments with the program's name first. As every Qt program does,
// --help,
// --help-all and --version print and end the program, and so does a bad command
// line, with its reason on standard error and exit status 1.
TProgramOptions ParseProgramOptions(const QStringList &arguments);

}  // namespace orlenta
