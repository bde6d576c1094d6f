/*
 * Brings up the main window on a private configuration and turns stop signals into event-loop
 * callbacks. Initializers run in member order, so cfg.xml is written before the window is
 * constructed; the body then pumps events until start-up ends and sets the controls. Signals cross
 * to the loop as bytes through a socket pair.
 */
#include "bench/readings_window.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>

#include "bench/options.h"

namespace orlenta::bench {

TReadingsWindow::TReadingsWindow(const QString& link, int baud, int pause_ms)
    : cfg_written_(WriteCfg(work_.path(), link, baud, pause_ms)), form1_(std::bind_front(&Tz::ApplyPort, &z_), &z_) {
  if (!cfg_written_) Die("bench", "cannot write cfg.xml", 1);
  z_.SetForm1(&form1_);
  z_.show();
  while (!z_.Started()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

  z_.ToolButton1Click();
  z_.Edit1->setText(QString::number(pause_ms));
  for (QCheckBox* box : {z_.CheckBox1, z_.CheckBox2, z_.CheckBox3}) box->setChecked(true);
}

bool TReadingsWindow::WriteCfg(const QString& folder, const QString& link, int baud, int pause_ms) {
  // Changes the working folder for the whole process, so later relative paths resolve there too.
  QDir::setCurrent(folder);
  QFile cfg(QStringLiteral("cfg.xml"));
  if (!cfg.open(QIODevice::WriteOnly)) return false;
  // The device path goes in last, so a %1 inside it is not taken for a marker.
  return cfg.write(QStringLiteral("<Orlenta><Main Port=\"3\" Baud=\"%1\" Pause=\"%2\"/>"
                                  "<Ports><Port Number=\"3\" Device=\"%3\"/></Ports></Orlenta>")
                       .arg(baud)
                       .arg(pause_ms)
                       .arg(link)
                       .toUtf8()) > 0;
}

namespace {

int stop_fds[2] = {-1, -1};
// Calls only write(), which is async-signal-safe; stop runs later, from the notifier.
extern "C" void OnStop(int) {
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(stop_fds[1], &byte, 1);
}

}  // namespace

void OnStopSignals(std::function<void()> stop) {
  // The pair must exist before the handlers are installed, since OnStop writes to it.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stop_fds) != 0) Die("bench", "socketpair failed", 1);
  struct sigaction on_stop {};
  on_stop.sa_handler = OnStop;
  sigaction(SIGTERM, &on_stop, nullptr);
  sigaction(SIGINT, &on_stop, nullptr);
  auto* notifier = new QSocketNotifier(stop_fds[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [stop = std::move(stop)] {
    char byte = 0;
    // Takes one byte per activation; without this read the notifier would keep firing.
    [[maybe_unused]] const auto n = ::read(stop_fds[0], &byte, 1);
    stop();
  });
}

}  // namespace orlenta::bench
