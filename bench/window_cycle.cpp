// The readings cycle of the real main window, for the benchmarks: the whole program as
// program entry makes it, on Qt's offscreen platform, with a cfg.xml of its own whose
// port table maps COM3 to the simulator's line. The three parameters are ticked, the
// pause is typed into its field and "Чтение показаний" is pressed; the cycle then runs
// until SIGTERM or SIGINT. Its timing is measured from outside, at the simulator's end
// (bench/run.sh); this program adds nothing to the window's work but the stop signal.
//
//   window_cycle --link PATH [--baud N] [--pause MS] [--monitor]
//   window_cycle --link PATH [--baud N] --silent K
//
// --monitor opens the traffic monitor before the cycle starts. --silent K is for a
// simulator that never answers: K requests, each ended by the reply time-out, its box
// closed and the cycle started again; for each it prints
//   timeout SENT END
// in nanoseconds on the monotonic clock: when the request was written and when the
// link gave up on it, as the link's tap tells them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "app/Application.h"
#include "app/Unit1.h"
#include "app/main.h"
#include "bench/options.h"

using namespace orlenta;
using namespace orlenta::bench;

namespace {

constexpr const char* kProgram = "window_cycle";

struct TArgs {
  QString Link;
  int Baud = 9600;
  int PauseMs = 100;
  bool Monitor = false;
  int Silent = 0;
};

TArgs Parse(int argc, char** argv) {
  TArgs a;
  ParseOptions(kProgram, argc, argv,
               {{"--link", [&](const std::string& v) { a.Link = QString::fromLocal8Bit(v); }},
                {"--baud", [&](const std::string& v) { a.Baud = std::stoi(v); }},
                {"--pause", [&](const std::string& v) { a.PauseMs = std::stoi(v); }},
                {"--monitor", [&](const std::string&) { a.Monitor = true; }},
                {"--silent", [&](const std::string& v) { a.Silent = std::stoi(v); }}},
               {"--monitor"});
  if (a.Link.isEmpty()) Die(kProgram, "--link PATH is needed");
  return a;
}

// SIGTERM and SIGINT end the event loop between two events, through a socket the
// loop watches: nothing polls for them.
int stop_fds[2] = {-1, -1};
extern "C" void OnStop(int) {
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(stop_fds[1], &byte, 1);
}

void QuitOnStopSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stop_fds) != 0) Die(kProgram, "socketpair failed", 1);
  struct sigaction on_stop {};
  on_stop.sa_handler = OnStop;
  sigaction(SIGTERM, &on_stop, nullptr);
  sigaction(SIGINT, &on_stop, nullptr);
  auto* notifier = new QSocketNotifier(stop_fds[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { QApplication::quit(); });
}

void WriteCfg(const TArgs& a) {
  QFile cfg(QStringLiteral("cfg.xml"));
  if (!cfg.open(QIODevice::WriteOnly)) Die(kProgram, "cannot write cfg.xml", 1);
  cfg.write(QStringLiteral("<Orlenta><Main Port=\"3\" Baud=\"%1\" Pause=\"%2\"/>"
                           "<Ports><Port Number=\"3\" Device=\"%3\"/></Ports></Orlenta>")
                .arg(a.Baud)
                .arg(a.PauseMs)
                .arg(a.Link)
                .toUtf8());
}

// Times each silent request from the link's tap, closes the "Прибор не отвечает" box
// the way a user would, and presses "Чтение показаний" again.
class TSilentRequests : public TExchangeListener {
 public:
  TSilentRequests(Tz& z, int count) : z_(z), left_(count) {
    QObject::connect(&box_closer_, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Ok);
    });
    box_closer_.start(10);
  }
  void RequestWritten(const TRequestWritten& r) override { sent_us_ = r.TimeUs; }
  void ExchangeEnded(const TExchangeEnd& e) override {
    if (e.Outcome != TOutcome::NoAnswer) return;
    std::printf("timeout %lld %lld\n", static_cast<long long>(sent_us_) * 1000,
                static_cast<long long>(e.TimeUs) * 1000);
    std::fflush(stdout);
    if (--left_ <= 0)
      QApplication::quit();
    else
      QTimer::singleShot(0, z_.BitBtn1, [this] { z_.BitBtn1->click(); });
  }

 private:
  Tz& z_;
  int left_;
  std::int64_t sent_us_ = 0;
  QTimer box_closer_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TApplication::setApplicationName(QStringLiteral("orlenta"));
  // Qt has taken its own options out of argc and argv.
  const TArgs a = Parse(argc, argv);
  QuitOnStopSignals();

  // Start-up reads cfg.xml from the working folder: a folder of its own.
  QTemporaryDir work;
  QDir::setCurrent(work.path());
  WriteCfg(a);

  Tz z;
  TForm1 form1(std::bind_front(&Tz::ApplyPort, &z), &z);
  z.SetForm1(&form1);
  z.show();
  while (!z.Started()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

  z.ToolButton1Click();
  z.Edit1->setText(QString::number(a.PauseMs));
  for (QCheckBox* box : {z.CheckBox1, z.CheckBox2, z.CheckBox3}) box->setChecked(true);
  if (a.Monitor) z.ToolButton5Click();
  std::unique_ptr<TSilentRequests> silent;
  if (a.Silent > 0) {
    silent = std::make_unique<TSilentRequests>(z, a.Silent);
    z.Link.Tap().Subscribe(silent.get());
  }
  z.BitBtn1->click();
  const int code = TApplication::exec();
  z.BitBtn2Click();
  if (silent) z.Link.Tap().Unsubscribe(silent.get());
  return code;
}
