// poll: the values of some parameters in the window's cycle, the characteristics of each
// first, then the values in turn with the pause after each, as text or CSV lines.
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "config/ScaleFormat.h"
#include "device/DeviceSettings.h"
#include "readings/IsoTime.h"
#include "link/convert.h"
#include "link/reply.h"
#include "readings/UnitNames.h"
#include "readings/ValueCsv.h"

namespace orlenta::cli {
namespace {

struct TPolled {
  std::uint8_t Number;
  std::uint8_t Dp = 0;
  std::uint8_t Unit = 0;
};

// Where the lines go: a CSV file, standard output as CSV, or standard output as text.
// Each line is flushed as it is written, so that an interrupted poll leaves every
// value it took.
class TPollOutput {
 public:
  explicit TPollOutput(const std::optional<QString>& csv) : csv_(csv.has_value()) {
    if (csv && *csv != QStringLiteral("-")) {
      file_ = std::fopen(QFile::encodeName(*csv).constData(), "w");
      if (!file_) UsageError("Cannot create file " + csv->toStdString());
      out_ = file_;
    }
    if (csv_) Write(kValueCsvHeader);
  }
  ~TPollOutput() {
    if (file_) std::fclose(file_);
  }
  TPollOutput(const TPollOutput&) = delete;
  TPollOutput& operator=(const TPollOutput&) = delete;

  void Value(const TPolled& p, double value) {
    const QDateTime now = QDateTime::currentDateTime();
    const std::string unit = UnitLabel(p.Unit);
    if (csv_)
      Write(ValueCsvLine(now, p.Number, p.Dp, value, unit));
    else
      Write(IsoLocalTime(now) + "  " + std::to_string(p.Number) + "  " + FormatScale(value, p.Dp) + " " + unit);
  }

 private:
  void Write(const std::string& line) {
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
  }

  bool csv_;
  std::FILE* file_ = nullptr;
  std::FILE* out_ = stdout;
};

std::vector<TPolled> ParamsToPoll(const TCommandLine& cl) {
  std::vector<TPolled> params;
  for (const QString& arg : cl.Args) {
    const std::int32_t n = StrToInt(arg.toStdString());
    if (n < 1 || n > 3) UsageError("poll: parameters are 1, 2 or 3, not " + arg.toStdString());
    params.push_back({static_cast<std::uint8_t>(n)});
  }
  if (params.empty()) params = {{1}, {2}, {3}};
  return params;
}

}  // namespace

void RunPoll(TLineSession& line, const TCommandLine& cl) {
  std::vector<TPolled> params = ParamsToPoll(cl);
  TPollOutput output(cl.Csv);
  CatchInterrupt();
  QElapsedTimer running;
  running.start();
  const bool timed = cl.Duration.has_value();
  const qint64 duration_ms = timed ? static_cast<qint64>(*cl.Duration * 1000) : 0;
  auto done = [&](long long values) {
    return Interrupted() || (cl.Count && values >= *cl.Count) || (timed && running.elapsed() >= duration_ms);
  };
  // A pause longer than what is left of the duration is cut short: the poll ends on time.
  auto pause_ms = [&] {
    if (!timed) return cl.Pause;
    return static_cast<int>(std::clamp<qint64>(duration_ms - running.elapsed(), 0, cl.Pause));
  };

  TDeviceSettings device(line);
  for (TPolled& p : params) {
    if (Interrupted()) return;
    const TParamSettings info = device.ReadParam(p.Number);
    p.Dp = info.Dp;
    p.Unit = info.Unit;
  }
  long long values = 0;
  for (std::size_t i = 0; !done(values); i = (i + 1) % params.size()) {
    const TBytes reply = line.Exchange(ReadValue, {params[i].Number});
    output.Value(params[i], ReplyNumber(reply.data()));
    ++values;
    if (!done(values)) WaitUnlessInterrupted(pause_ms());
  }
}

}  // namespace orlenta::cli
