// poll: the values of some parameters in the window's cycle, the characteristics of each
// first, then the values in turn with the pause after each, as text or CSV lines.
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "protocol/scale_format.h"
#include "device/Exchanger.h"
#include "device/ReadingsCycle.h"
#include "link/FineTimer.h"
#include "link/RequestQueue.h"
#include "protocol/convert.h"
#include "protocol/reply.h"
#include "device/IsoTime.h"
#include "protocol/units.h"
#include "device/ValueCsv.h"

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

// The parameters switched on, numbered from 1: the cycle asks for them in their order.
std::array<bool, 4> ParamsToPoll(const TCommandLine& cl) {
  std::array<bool, 4> on{};
  for (const QString& arg : cl.Args) {
    const std::int32_t n = StrToInt(arg.toStdString());
    if (n < 1 || n > 3) UsageError("poll: parameters are 1, 2 or 3, not " + arg.toStdString());
    on[n] = true;
  }
  if (cl.Args.isEmpty()) on = {false, true, true, true};
  return on;
}

}  // namespace

void RunPoll(TLineSession& line, const TCommandLine& cl) {
  const std::array<bool, 4> on = ParamsToPoll(cl);
  TPollOutput output(cl.Csv);
  CatchInterrupt();
  QElapsedTimer running;
  running.start();
  const bool timed = cl.Duration.has_value();
  const qint64 duration_ms = timed ? static_cast<qint64>(*cl.Duration * 1000) : 0;
  long long values = 0;
  long long asked = 0;  // values asked for
  auto done = [&](long long count) {
    return Interrupted() || (cl.Count && count >= *cl.Count) || (timed && running.elapsed() >= duration_ms);
  };

  // The window's cycle, on the line's queue: each reply's completion hands it to the
  // cycle's step, which sends the next request from there, as the window's routes do.
  QEventLoop loop;
  std::exception_ptr failed;
  bool finished = false;
  TFineTimer& pause_timer = line.PauseTimer();
  std::unique_ptr<TReadingsCycle> cycle;
  auto finish = [&](std::exception_ptr error) {
    if (finished) return;
    finished = true;
    failed = std::move(error);
    cycle->Stop();
    pause_timer.stop();
    line.Requests().CancelAll();
    loop.quit();
  };
  // What a step raises ends the poll with it.
  auto guarded = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (...) {
      finish(std::current_exception());
    }
  };
  auto send = [&](TCmd command, std::uint8_t param) {
    // No value is asked for beyond the count or after the duration.
    if (command == ReadValue) {
      if (done(asked)) return;
      ++asked;
    }
    TRequest request = TRequest::Of(line.Address(), command, {param});
    request.Timeout = line.Timeout();
    line.Requests().Submit(std::move(request), [&, command](const TCompletion& end) {
      if (finished) return;
      guarded([&] {
        RequireAccepted(end);
        if (command == ReadParamInfo)
          cycle->ParamInfoReply(end.Reply);
        else
          cycle->ValueReply(end.Reply);
      });
    });
  };
  // A pause longer than what is left of the duration is cut short: the poll ends on time.
  auto pause_ms = [&]() -> std::int32_t {
    if (!timed) return cl.Pause;
    return static_cast<std::int32_t>(std::clamp<qint64>(duration_ms - running.elapsed(), 0, cl.Pause));
  };
  auto value_taken = [&](std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value) {
    output.Value({param, dp, unit}, value);
    ++values;
    if (done(values)) finish({});
  };
  cycle = std::make_unique<TReadingsCycle>(
      send, pause_ms, pause_timer, [](std::uint8_t, const TParamInfo&) {}, value_taken);
  QObject::connect(&pause_timer, &TFineTimer::timeout, &loop, [&] {
    if (done(values))
      finish({});
    else
      guarded([&] { cycle->PauseOver(); });
  });
  QTimer interrupt_check;
  QObject::connect(&interrupt_check, &QTimer::timeout, &loop, [&] {
    if (Interrupted()) finish({});
  });
  interrupt_check.start(kInterruptCheckMs);
  guarded([&] { cycle->Start(on); });
  if (!finished) loop.exec();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace orlenta::cli
