#pragma once
// Where cfg.xml is: in the working folder, as always, or, with --user-settings
// (the desktop entry's way of starting the tool), in the user's configuration
// folder for the application, e.g. ~/.config/orlenta/cfg.xml. The window and
// orlenta-cli agree.

#include <QCommandLineOption>
#include <QString>

namespace orlenta {

inline constexpr const char *kSettingsFileName = "cfg.xml";

// The option both programs take.
QCommandLineOption UserSettingsOption();

// cfg.xml in the user's configuration folder for the application; the folder
// may not exist yet: it is made by the first save.
QString UserSettingsFile();

// The settings file for a program started with or without --user-settings.
QString SettingsFile(bool user_settings);

}  // namespace orlenta
