#include "settings/SettingsLocation.h"

#include <QStandardPaths>

namespace orlenta {

QCommandLineOption UserSettingsOption() {
  // Not the folder itself: the manual page is made from this text on the build
  // machine.
  return {QStringLiteral("user-settings"),
          QStringLiteral("Keep the settings in cfg.xml in the user's configuration folder "
                         "for the application "
                         "(~/.config/orlenta on Linux) instead of the working folder.")};
}

QString UserSettingsFile() {
  // The generic folder with the application's own name under it, so that the
  // window and orlenta-cli, two programs of one application, share the file.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orlenta/") +
         QString::fromLatin1(kSettingsFileName);
}

QString SettingsFile(bool user_settings) {
  return user_settings ? UserSettingsFile() : QString::fromLatin1(kSettingsFileName);
}

}  // namespace orlenta
