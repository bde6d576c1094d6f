// scan: which addresses answer ReadSerial with a correct CRC, at each speed asked for.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/Commands.h"
#include "cli/DeviceReport.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "device/Scan.h"
#include "protocol/convert.h"

namespace orlenta::cli {
namespace {

// Tells whether standard error is a terminal, so that escape codes don't end up in a file or a
// pipe. _isatty promises only a non-zero value, while the POSIX call returns exactly 1.
bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

std::vector<int> Bauds(const TCommandLine& cl, int current) {
  // Without --bauds the scan keeps to the one speed passed in.
  if (!cl.Bauds) return {current};
  std::vector<int> bauds;
  // Empty parts are dropped, so "9600,,19200" gives two speeds. Order and repeats are kept as
  // typed.
  for (const QString& part : cl.Bauds->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const std::int32_t baud = StrToInt(part.trimmed().toStdString());
    if (baud <= 0) UsageError("--bauds: " + part.toStdString() + " is not a speed");
    bauds.push_back(baud);
  }
  // Reached with a list such as ",", which has no parts left after the split.
  if (bauds.empty()) UsageError("--bauds: no speed given");
  return bauds;
}

// A line on standard error that redraws itself, only where a person watches.
class TProgress {
 public:
  explicit TProgress(long long total) : total_(total), shown_(StderrIsTerminal()) { clock_.start(); }
  ~TProgress() {
    // Goes back to the line's start and erases it, so the shell prompt doesn't land on a leftover
    // bar.
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void Update(long long done, int baud, std::size_t found) {
    if (!shown_) return;
    constexpr int kWidth = 30;
    // The product is taken in long long and divided last: 50 of 200 done gives 30 * 50 / 200 = 7
    // marks, padded with spaces to 30.
    const int filled = static_cast<int>(kWidth * done / total_);
    const long long left_s = ScanSecondsLeft(clock_.elapsed(), done, total_);
    std::fprintf(stderr, "\r[%-*s] %lld/%lld at %d Bd, %zu found, about %lld s left\033[K", kWidth,
                 std::string(static_cast<std::size_t>(filled), '#').c_str(), done, total_, baud, found, left_s);
  }

 private:
  long long total_;
  bool shown_;
  QElapsedTimer clock_;
};

void Print(const TCommandLine& cl, const std::vector<TScanAnswer>& found) {
  // An empty result still prints "[]" here, so a script gets valid JSON.
  if (cl.Json) {
    QJsonArray list;
    for (const TScanAnswer& f : found)
      list.append(QJsonObject{{"address", f.Address}, {"baud", f.Baud}, {"serial", f.Serial.Serial},
                              {"year", f.Serial.Year}, {"params", f.Serial.ParamCount}});
    std::fputs(QJsonDocument(list).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return;
  }
  for (const TScanAnswer& f : found)
    PrintLine("address " + std::to_string(f.Address) + "  " + std::to_string(f.Baud) + " Bd  serial " +
              std::to_string(f.Serial.Serial) + "  year " + std::to_string(f.Serial.Year) +
              "  parameters " + std::to_string(f.Serial.ParamCount));
  // Goes to standard error, which leaves standard output empty when nothing was found.
  if (found.empty()) std::fputs("no device answered\n", stderr);
}

}  // namespace

void RunScan(TLineSession& line, const TCommandLine& cl) {
  RequireArgs(cl, 0, 0, "scan [--from A] [--to B] [--bauds LIST] [--timeout MS]");
  // The speeds are parsed while the plan is built, so a bad list ends the command before the scan
  // starts.
  TScanPlan plan{cl.From, cl.To, Bauds(cl, line.Baud()), {}};
  if (cl.TimeoutGiven) plan.Timeout = cl.Line.Timeout;
  CatchInterrupt();
  TProgress progress(plan.Addresses());
  std::size_t found = 0;
  // The hook holds progress and found by reference; both are locals that outlive the ScanLine
  // call. An answer is counted before the redraw, so the line already includes it.
  const TScanHooks hooks{Interrupted, [&](long long done, int baud, const std::optional<TScanAnswer>& answer) {
                           if (answer) ++found;
                           progress.Update(done, baud, found);
                         }};
  Print(cl, ScanLine(line, plan, hooks));
}

}  // namespace orlenta::cli
