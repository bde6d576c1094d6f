// Renders the main window's pages and the port dialog to PNG files, for looking at
// the layout:  orlenta-screenshots OUTPUT_DIR [PATH_OF_ORLENTA_SIM [PATH_OF_ORLENTA_CLI]]
// With the simulator, the readings page and the traffic monitor are shot while the
// window polls three parameters; with orlenta-cli too, a terminal with its commands and
// one with the simulator's log of them.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <functional>

#include "app/Unit1.h"
#include "app/main.h"
#include "service/ScanDialog.h"
#include "tools/TerminalPicture.h"

namespace {

void Wait(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// Three parameters with different points, one of them negative.
const char* const kSimSetup[] = {"set dp1 1",  "value 1 -12.34", "set unit2 2", "set dp2 0",
                                 "value 2 4.567", "set unit3 13", "set dp3 2", "value 3 50.0"};

// The lines a process printed, blank ones at the end left out and trailing blanks cut.
QStringList PrintedLines(const QByteArray& text) {
  QStringList lines;
  for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
    QString kept = line;
    while (kept.endsWith(QLatin1Char(' '))) kept.chop(1);
    lines << kept;
  }
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// The command as typed, then what it printed.
QStringList Run(const QString& program, const QStringList& args) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  process.waitForFinished(30000);
  return QStringList{QStringLiteral("$ ") + QFileInfo(program).fileName() + QLatin1Char(' ') + args.join(' ')} +
         PrintedLines(process.readAll());
}

// orlenta-cli at work on the simulated meters, and the simulator's log of its poll.
void ShootTerminals(const QString& out, const QString& cli, QProcess& sim, const QStringList& sim_command) {
  const QStringList line = {QStringLiteral("-d"), QStringLiteral("./ttySIM")};
  QStringList transcript = Run(cli, line + QStringList{"-a", "4", "info"});
  // The simulator logs the line on its standard error, read by the event loop.
  Wait(300);
  sim.readAllStandardError();
  const QStringList poll = Run(cli, line + QStringList{"-a", "4", "poll", "1", "2", "--count", "4", "--pause", "200"});
  Wait(300);
  QStringList sim_log = sim_command + PrintedLines(sim.readAllStandardError());
  transcript += poll;
  transcript += Run(cli, line + QStringList{"scan", "--from", "0", "--to", "8"});
  orlenta::tools::TerminalPicture(transcript).save(out + "/cli-terminal.png");
  // The poll's first exchanges are enough to show the log.
  constexpr int kSimLines = 16;
  while (sim_log.size() > kSimLines) sim_log.removeLast();
  orlenta::tools::TerminalPicture(sim_log).save(out + "/sim-terminal.png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")).absolutePath();
  QDir().mkpath(out);
  const QString sim_program = argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath() : QString();
  const QString cli_program = argc > 3 ? QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath() : QString();
  // Start-up reads cfg.xml from the working folder: give it one of its own.
  QTemporaryDir work;
  QDir::setCurrent(work.path());
  const QString link = work.filePath(QStringLiteral("ttySIM"));
  QProcess sim;
  if (!sim_program.isEmpty()) {
    // Five meters, so that the search finds more than one and the line overview has a
    // line to show; with its log of the line for the picture of a terminal.
    const QStringList args = {QStringLiteral("--link"),    QStringLiteral("ttySIM"), QStringLiteral("--address"),
                              QStringLiteral("0"),         QStringLiteral("--address"), QStringLiteral("4"),
                              QStringLiteral("--address"), QStringLiteral("7"),      QStringLiteral("--address"),
                              QStringLiteral("11"),        QStringLiteral("--address"), QStringLiteral("12"),
                              QStringLiteral("-v")};
    sim.start(sim_program, args);
    if (!sim.waitForReadyRead(10000)) return 1;
    const QStringList sim_command = QStringList{QStringLiteral("$ orlenta-sim ") + args.join(' ')} +
                                    PrintedLines(sim.readAll());
    for (const char* line : kSimSetup) sim.write(QByteArray(line) + '\n');
    if (!cli_program.isEmpty()) ShootTerminals(out, cli_program, sim, sim_command);
  }
  QFile cfg(QStringLiteral("cfg.xml"));
  cfg.open(QIODevice::WriteOnly);
  cfg.write(QStringLiteral("<Orlenta><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/>"
                           "<Ports><Port Number=\"3\" Device=\"%1\"/></Ports></Orlenta>")
                .arg(link)
                .toUtf8());
  cfg.close();

  int code = 0;
  {
    orlenta::Tz z;
    orlenta::TForm1 form(std::bind_front(&orlenta::Tz::ApplyPort, &z), &z);
    z.SetForm1(&form);
    z.show();
    z.activateWindow();
    Wait(300);
    z.grab().save(out + "/main-parameters.png");
    z.ToolButton1Click();
    if (sim.state() == QProcess::Running) {
      z.CheckBox2->setChecked(true);
      z.CheckBox3->setChecked(true);
      z.BitBtn1->click();
      z.ToolButton5Click();
      z.Monitor()->resize(900, 560);
      Wait(1500);
      // A reply selected, so that its decoded view shows beside the table.
      z.Monitor()->Table->selectRow(z.TrafficLog.rowCount() - 1);
      Wait(100);
      z.Monitor()->grab().save(out + "/monitor-polling.png");
      z.Monitor()->hide();
      z.ActionTrendClick();
      z.TrendWindow()->resize(820, 460);
      z.TrendWindow()->SpanBox->setCurrentIndex(0);  // the last minute
      // Readings that move, for lines worth looking at.
      for (int i = 0; i < 60; ++i) {
        const double t = i / 6.0;
        sim.write(QStringLiteral("value 1 %1\nvalue 2 %2\nvalue 3 %3\n")
                      .arg(-12.34 + 0.8 * std::sin(t), 0, 'f', 2)
                      .arg(4.567 + 0.3 * std::cos(t / 2), 0, 'f', 3)
                      .arg(50.0 + 0.05 * i, 0, 'f', 2)
                      .toLatin1());
        Wait(300);
      }
      z.TrendWindow()->grab().save(out + "/trend-chart.png");
      z.TrendWindow()->hide();
      z.BitBtn2Click();
      Wait(200);
    }
    z.grab().save(out + "/main-readings.png");
    if (sim.state() == QProcess::Running) {
      // The search runs in a modal dialog: it is driven and shot from a timer.
      QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<orlenta::TScanDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->ToEdit->setValue(9);
        dialog->StartButton->click();
        Wait(3000);
        dialog->grab().save(out + "/scan-dialog.png");
        dialog->reject();
      });
      z.FindDevices();
      // The line overview polling the five meters, one of which has just gone silent:
      // its row greyed, with its last values and their time.
      z.Edit1->setText(QStringLiteral("50"));
      z.ActionLineOverview->trigger();
      orlenta::TLineOverview& overview = *z.LineOverview();
      overview.resize(780, 260);
      overview.AddMeters({0, 4, 7, 11, 12});
      overview.PollButton->click();
      Wait(2500);
      sim.write("fault noreply address 11\n");
      Wait(5000);
      overview.grab().save(out + "/line-overview.png");
      overview.close();
      sim.write("clear\n");
    }
    // The dialog as the "Настройка" button opens it: the port and speed in use.
    form.Fill({z.Settings.PortNum, z.Settings.BaudRate});
    form.show();
    Wait(100);
    form.grab().save(out + "/port-dialog.png");
    form.hide();
    z.hide();
  }
  if (sim.state() == QProcess::Running) {
    sim.terminate();
    sim.waitForFinished(5000);
  }
  return code;
}
