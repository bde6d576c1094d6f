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

// Before the application object: when the command line asks only for text (help or the
// version) and names no platform, the program is started on one that needs no display,
// so that it answers over SSH as it does on a desktop. Qt's own options stay as given.
void UseNoDisplayForTextOnly(int argc, const char *const *argv);

}  // namespace orlenta
