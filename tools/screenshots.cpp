// Renders the main window's pages and the port dialog to PNG files, for looking at
// the layout: orlenta-screenshots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QFile>

#include "app/Unit1.h"
#include "app/main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(out);
  const QString out_abs = QDir(out).absolutePath();
  // Start-up reads cfg.xml from the working folder: give it one.
  QTemporaryDir work;
  QDir::setCurrent(work.path());
  QFile cfg(QStringLiteral("cfg.xml"));
  cfg.open(QIODevice::WriteOnly);
  cfg.write("<Orlenta><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Orlenta>");
  cfg.close();
  orlenta::Tz z;
  orlenta::TForm1 form(z.Settings, z.Link.ComPort, &z);
  z.show();
  QApplication::processEvents();
  z.grab().save(out_abs + "/main-parameters.png");
  z.ToolButton1Click();
  QApplication::processEvents();
  z.grab().save(out_abs + "/main-readings.png");
  form.show();
  QApplication::processEvents();
  form.grab().save(out_abs + "/port-dialog.png");
  return 0;
}
