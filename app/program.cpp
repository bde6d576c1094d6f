// Program entry: the command line, then the main window, then the hidden port
// dialog, then the event loop.
#include <functional>

#include "app/Application.h"
#include "app/ProgramOptions.h"
#include "app/Unit1.h"
#include "app/main.h"

int main(int argc, char **argv) {
  // Help and the version need no display, and a display-less platform is chosen for
  // them before the application object looks for one.
  orlenta::UseNoDisplayForTextOnly(argc, argv);
  // The application object first: it takes Qt's own options (-platform,
  // -style…) off the command line before ours are read.
  orlenta::TApplication app(argc, argv);
  orlenta::TApplication::setApplicationName(QStringLiteral("orlenta"));
  orlenta::TApplication::setApplicationVersion(QStringLiteral(ORLENTA_VERSION));
  const orlenta::TProgramOptions options = orlenta::ParseProgramOptions(orlenta::TApplication::arguments());
  orlenta::Tz z(nullptr, options.SettingsFile);
  orlenta::TForm1 Form1(std::bind_front(&orlenta::Tz::ApplyPort, &z), &z);
  z.SetForm1(&Form1);
  z.show();
  return orlenta::TApplication::exec();
}
