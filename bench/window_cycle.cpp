// The readings cycle of the real main window, for the benchmarks: the whole program as
// program entry makes it, on Qt's offscreen platform, with a cfg.xml of its own whose
// port table maps COM3 to the simulator's line. The three parameters are ticked, the
// pause is typed into its field and "Чтение показаний" is pressed; the cycle then runs
// until SIGTERM or SIGINT. Its timing is measured from outside, at the simulator's end
// (bench/run.sh); this program adds nothing to the window's work but the stop signal.
//
//   window_cycle --link PATH [--baud N] [--pause MS] [--monitor] [--chart] [--overview]
//   window_cycle --link PATH [--baud N] --silent K
//
// --monitor opens the traffic monitor before the cycle starts, --chart the trend chart
// ("График показаний" in the "Сервис" menu), either or both. --overview polls the
// window's meter by the line overview ("Обзор линии…", "Опрос") instead of the readings
// page: the line cycle on the window's line, the same three parameters. --silent K is for a
// simulator that never answers: K requests, each ended by the reply time-out, its box
// closed and the cycle started again; for each it prints
//   timeout SENT END
// in nanoseconds on the monotonic clock: when the request was written and when the
// link gave up on it, as the link's tap tells them.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/main.h"
#include "bench/options.h"
#include "bench/readings_window.h"

using namespace orlenta;
using namespace orlenta::bench;

namespace {

constexpr const char* kProgram = "window_cycle";

struct TArgs {
  QString Link;
  int Baud = 9600;
  int PauseMs = 100;
  bool Monitor = false;
  bool Chart = false;
  bool Overview = false;
  int Silent = 0;
};

TArgs Parse(int argc, char** argv) {
  TArgs a;
  ParseOptions(kProgram, argc, argv,
               {{"--link", [&](const std::string& v) { a.Link = QString::fromLocal8Bit(v); }},
                {"--baud", [&](const std::string& v) { a.Baud = std::stoi(v); }},
                {"--pause", [&](const std::string& v) { a.PauseMs = std::stoi(v); }},
                {"--monitor", [&](const std::string&) { a.Monitor = true; }},
                {"--chart", [&](const std::string&) { a.Chart = true; }},
                {"--overview", [&](const std::string&) { a.Overview = true; }},
                {"--silent", [&](const std::string& v) { a.Silent = std::stoi(v); }}},
               {"--monitor", "--chart", "--overview"});
  if (a.Link.isEmpty()) Die(kProgram, "--link PATH is needed");
  return a;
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
  OnStopSignals([] { QApplication::quit(); });

  TReadingsWindow window(a.Link, a.Baud, a.PauseMs);
  Tz& z = window.Window();
  if (a.Monitor) z.ToolButton5Click();
  // As the user opens it: the menu's action, which its shortcut triggers too.
  if (a.Chart) z.ActionTrend->trigger();
  std::unique_ptr<TSilentRequests> silent;
  if (a.Silent > 0) {
    silent = std::make_unique<TSilentRequests>(z, a.Silent);
    z.Link.Tap().Subscribe(silent.get());
  }
  if (a.Overview) {
    z.ActionLineOverview->trigger();
    TLineOverview& overview = *z.LineOverview();
    overview.AddMeters({z.Query()->Adr});
    overview.PollButton->setFocus(Qt::MouseFocusReason);
    overview.PollButton->click();
    const int code = TApplication::exec();
    overview.StopPolling();
    return code;
  }
  // As a mouse click does: the button takes the focus, then it is pressed. The focus
  // leaves the field that had it, whose blinking text cursor would otherwise repaint
  // the field and its group box twice a second, which is not what a user's window does
  // once the button has been clicked.
  z.BitBtn1->setFocus(Qt::MouseFocusReason);
  z.BitBtn1->click();
  const int code = TApplication::exec();
  z.BitBtn2Click();
  if (silent) z.Link.Tap().Unsubscribe(silent.get());
  return code;
}
