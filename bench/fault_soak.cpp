// The readings cycle of the real main window for a long while against orlenta-sim,
// with faults put on the meter's replies at random through the simulator's control
// channel: what the link makes of each, whether every exchange still ends, whether the
// cycle keeps its order, and whether memory stays put.
//
//   fault_soak [--sim PATH] [--minutes M | --seconds S] [--seed N] [--baud N]
//              [--warmup-seconds W] [--csv FILE]
//
// It starts the simulator itself (--sim, default orlenta-sim beside the bench folder),
// paced, at --baud (default 115200, where a reply takes about 3 ms, so that the
// one-second time-outs do not take up the run), and sets the window up as window_cycle
// does: three parameters, pause 0, "Чтение показаний". Every 50 to 400 requests one
// fault hits the next reply: no reply, a wrong CRC, the last 1-4 bytes missing, 1-4
// bytes too many, another address, 1-4 bytes of garbage before it, or a delay 15-40 ms
// under or over the one-second reply time-out. Each box that comes up is closed as a
// user would, its button clicked 100-300 ms after it showed; when the box has stopped
// the cycle, "Чтение показаний" is pressed again 200-400 ms later, as a technician
// would. The seed (default: from the clock) is printed, and the same seed draws the
// same faults and delays.
//
// Memory is measured from a steady state: after a warm-up under faults (default 30 s)
// the cycle is stopped, the traffic monitor's table is filled to its cap with copies of
// the frames just seen, and the trend store is given an hour of points at the rate the
// warm-up had, dated in the past hour; then the first sample is taken and the cycle
// started again. Growth from there is not a store filling.
//
// Prints one line per figure and appends them to --csv (default fault_soak.csv in
// the working folder) as run,seed,figure,value rows. Exit status 1 when an exchange
// ended without an outcome or the cycle's order broke (see bench/exchange_audit.h).
#include <unistd.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "app/Application.h"
#include "bench/exchange_audit.h"
#include "bench/fault_plan.h"
#include "bench/options.h"
#include "bench/proc_usage.h"
#include "bench/readings_window.h"
#include "link/DeviceLink.h"
#include "protocol/frame.h"

using namespace orlenta;
using namespace orlenta::bench;

namespace {

constexpr const char* kProgram = "fault_soak";
// A box shows this long before its button is clicked, and the cycle it stopped is
// started again this long after: a quick human.
constexpr int kBoxMinMs = 100, kBoxMaxMs = 300;
constexpr int kReactMinMs = 200, kReactMaxMs = 400;
// Requests between two faults.
constexpr int kGapMin = 50, kGapMax = 400;
// How far from the reply time-out the delays are.
constexpr int kDelayMarginMinMs = 15, kDelayMarginMaxMs = 40;
// Without a request or a box this long, the cycle has stopped by itself: the
// technician notices and presses again (counted apart; it should not happen).
constexpr qint64 kStallMs = 3000;
// Loose bounds, to end a run that hangs rather than wait for ever.
constexpr qint64 kStartBoundMs = 10'000, kQuietBoundMs = 10'000;
// Quiet means nothing told by the link for this long.
constexpr qint64 kQuietMs = 150;
constexpr double kRssTargetKib = 1024;

struct TArgs {
  QString Sim;
  double Seconds = 600;
  std::uint32_t Seed = 0;
  bool SeedGiven = false;
  int Baud = 115200;
  double WarmupSeconds = 30;
  QString Csv = QStringLiteral("fault_soak.csv");
};

TArgs Parse(int argc, char** argv) {
  TArgs a;
  ParseOptions(kProgram, argc, argv,
               {{"--sim", [&](const std::string& v) { a.Sim = QString::fromLocal8Bit(v); }},
                {"--minutes", [&](const std::string& v) { a.Seconds = std::stod(v) * 60; }},
                {"--seconds", [&](const std::string& v) { a.Seconds = std::stod(v); }},
                {"--seed",
                 [&](const std::string& v) {
                   a.Seed = static_cast<std::uint32_t>(std::stoul(v));
                   a.SeedGiven = true;
                 }},
                {"--baud", [&](const std::string& v) { a.Baud = std::stoi(v); }},
                {"--warmup-seconds", [&](const std::string& v) { a.WarmupSeconds = std::stod(v); }},
                {"--csv", [&](const std::string& v) { a.Csv = QString::fromLocal8Bit(v); }}});
  // The window works in a folder of its own: names given here are taken from ours.
  a.Csv = QFileInfo(a.Csv).absoluteFilePath();
  if (a.Sim.isEmpty()) a.Sim = QCoreApplication::applicationDirPath() + QStringLiteral("/../orlenta-sim");
  if (!a.SeedGiven) a.Seed = static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch());
  if (a.Seconds <= 0 || a.WarmupSeconds <= 0) Die(kProgram, "the run and the warm-up need a length");
  return a;
}

[[noreturn]] void Fail(const std::string& why) { Die(kProgram, why, 1); }

// Runs the event loop until `done` holds; false when the bound passed first. Timers of
// the soak's own tick every few tens of milliseconds, so the loop wakes to look.
bool RunUntil(const std::function<bool()>& done, qint64 bound_ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > bound_ms) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// orlenta-sim on a pseudo-terminal of its own, and its control channel: one line in,
// one reply line out, in order.
class TSimulator {
 public:
  TSimulator(const TArgs& a, const QString& link) {
    process_.setProgram(a.Sim);
    process_.setArguments({QStringLiteral("--link"), link, QStringLiteral("--pace"), QStringLiteral("--baud"),
                           QString::number(a.Baud), QStringLiteral("--seed"), QString::number(a.Seed)});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { ReadLines(); });
    process_.start();
    if (!process_.waitForStarted(kStartBoundMs)) Fail("cannot start " + a.Sim.toStdString());
    if (!RunUntil([this] { return ready_; }, kStartBoundMs)) Fail("the simulator did not get ready");
  }
  ~TSimulator() {
    process_.terminate();
    if (!process_.waitForFinished(kStartBoundMs)) process_.kill();
  }

  // Sends a control line; `reply` gets its reply line.
  void Send(const std::string& line, std::function<void(const QString&)> reply) {
    waiting_.push_back(std::move(reply));
    process_.write(QByteArray::fromStdString(line + "\n"));
  }
  bool Waiting() const { return !waiting_.empty(); }

 private:
  void ReadLines() {
    while (process_.canReadLine()) {
      const QString line = QString::fromUtf8(process_.readLine()).trimmed();
      if (!ready_) {
        ready_ = line.contains(QStringLiteral("ready"));
        continue;
      }
      if (waiting_.empty()) continue;
      auto reply = std::move(waiting_.front());
      waiting_.pop_front();
      reply(line);
    }
  }

  QProcess process_;
  bool ready_ = false;
  std::deque<std::function<void(const QString&)>> waiting_;
};

// Puts one fault on the line at a time: the next is drawn once the last has surely hit
// a reply (two requests written after the simulator took it) and the gap drawn for it
// has gone by.
class TFaultInjector {
 public:
  TFaultInjector(TSimulator& sim, TFaultPlan& plan) : sim_(sim), plan_(plan) {}

  void SetOn(bool on) {
    on_ = on;
    if (on && !armed_ && !sending_) gap_ = plan_.ExchangesBefore(kGapMin, kGapMax);
  }
  void RequestWritten() {
    if (armed_ && --hits_due_ <= 0) {
      armed_ = false;
      gap_ = plan_.ExchangesBefore(kGapMin, kGapMax);
    }
    if (!on_ || armed_ || sending_ || --gap_ > 0) return;
    const TFault fault = plan_.Next();
    sending_ = true;
    sim_.Send(fault.ControlLine, [this, kind = fault.Kind](const QString& reply) {
      sending_ = false;
      if (!reply.startsWith(QStringLiteral("ok"))) {
        ++control_errors_;
        gap_ = plan_.ExchangesBefore(kGapMin, kGapMax);
        return;
      }
      ++injected_[kind];
      armed_ = true;
      hits_due_ = 2;
    });
  }
  // Takes off a fault that has not hit yet; `done` is told how many there were.
  void Clear(std::function<void(long)> done) {
    sim_.Send("clear", [this, done = std::move(done)](const QString& reply) {
      armed_ = false;
      const long cleared = reply.section(QLatin1Char(' '), 2, 2).toLong();
      left_at_clear_ += cleared;
      done(cleared);
    });
  }

  const std::map<TFaultKind, long>& Injected() const { return injected_; }
  long ControlErrors() const { return control_errors_; }
  // Faults put on but never hit, taken off again when the cycle stopped.
  long LeftAtClear() const { return left_at_clear_; }

 private:
  TSimulator& sim_;
  TFaultPlan& plan_;
  bool on_ = false, armed_ = false, sending_ = false;
  int gap_ = 0, hits_due_ = 0;
  std::map<TFaultKind, long> injected_;
  long control_errors_ = 0, left_at_clear_ = 0;
};

// Everything the link's tap tells, checked and counted; the last frames kept as
// patterns for the traffic table.
class TTapWatch : public TExchangeListener {
 public:
  using TEvent = std::variant<TRequestWritten, TExchangeEnd>;
  static constexpr std::size_t kKeep = 300;

  explicit TTapWatch(TFaultInjector& faults) : faults_(faults), order_({1, 2, 3}) {}

  void RequestWritten(const TRequestWritten& e) override {
    pairing_.Request();
    order_.Request(e.CmdNo, e.Bytes.size() > kDataStart ? e.Bytes[kDataStart] : 0);
    Keep(e);
    last_told_.start();
    ++requests_;
    faults_.RequestWritten();
  }
  void ExchangeEnded(const TExchangeEnd& e) override {
    pairing_.End(e);
    Keep(e);
    last_told_.start();
  }
  void StrayBytes(const TStrayBytes&) override {
    ++stray_;
    last_told_.start();
  }

  bool QuietFor(qint64 ms) const { return !last_told_.isValid() || last_told_.elapsed() >= ms; }
  long Requests() const { return requests_; }
  long Stray() const { return stray_; }
  TExchangePairing& Pairing() { return pairing_; }
  const TCycleOrder& Order() const { return order_; }
  const std::deque<TEvent>& Kept() const { return kept_; }

 private:
  void Keep(TEvent e) {
    kept_.push_back(std::move(e));
    if (kept_.size() > kKeep) kept_.pop_front();
  }

  TFaultInjector& faults_;
  TExchangePairing pairing_;
  TCycleOrder order_;
  std::deque<TEvent> kept_;
  QElapsedTimer last_told_;
  long requests_ = 0, stray_ = 0;
};

// The user at the window: closes each box by its button after a moment, and presses
// "Чтение показаний" again when the cycle has stopped.
class TTechnician {
 public:
  TTechnician(Tz& z, TTapWatch& tap, TFaultPlan& plan) : z_(z), tap_(tap), plan_(plan) {
    QObject::connect(&look_, &QTimer::timeout, [this] { Look(); });
    look_.start(20);
    since_activity_.start();
  }

  void Press() {
    ++presses_;
    since_activity_.start();
    z_.BitBtn1->click();
  }
  // Whether the cycle stopped by a box is started again.
  void SetRestarting(bool on) {
    restarting_ = on;
    since_activity_.start();
  }
  bool BoxOpen() const { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }

  long Presses() const { return presses_; }
  long RestartsAfterBox() const { return after_box_; }
  long RestartsAfterStall() const { return after_stall_; }
  const std::map<QString, long>& Boxes() const { return boxes_; }

 private:
  void Look() {
    if (tap_.Requests() != requests_seen_) {
      requests_seen_ = tap_.Requests();
      since_activity_.start();
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      since_activity_.start();
      if (box == shown_) return;
      shown_ = box;
      ++boxes_[box->text().trimmed()];
      QTimer::singleShot(plan_.DelayMs(kBoxMinMs, kBoxMaxMs), box, [this, box = QPointer<QMessageBox>(box)] {
        if (!box) return;
        QAbstractButton* button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
        if (button) button->click();
        box_closed_.start();
        react_ms_ = plan_.DelayMs(kReactMinMs, kReactMaxMs);
        requests_at_close_ = tap_.Requests();
      });
      return;
    }
    if (!restarting_ || tap_.Pairing().Open()) return;
    // The box stopped the cycle when no request has gone out since it closed.
    if (box_closed_.isValid() && box_closed_.elapsed() >= react_ms_) {
      const bool stopped = tap_.Requests() == requests_at_close_;
      box_closed_.invalidate();
      if (stopped) {
        ++after_box_;
        Press();
      }
      return;
    }
    if (!box_closed_.isValid() && since_activity_.elapsed() >= kStallMs) {
      ++after_stall_;
      Press();
    }
  }

  Tz& z_;
  TTapWatch& tap_;
  TFaultPlan& plan_;
  QTimer look_;
  QPointer<QMessageBox> shown_;
  QElapsedTimer box_closed_, since_activity_;
  int react_ms_ = 0;
  bool restarting_ = false;
  long requests_seen_ = 0, requests_at_close_ = 0;
  long presses_ = 0, after_box_ = 0, after_stall_ = 0;
  std::map<QString, long> boxes_;
};

// What is sampled at the start of the measured stretch and at its end.
struct TSample {
  std::int64_t RssKib = 0, CpuNs = 0;
  long Requests = 0;
  int TrafficRows = 0;
  std::size_t TrendPoints = 0;
  QElapsedTimer At;
};

std::size_t TrendPoints(const TTrendSeries& trend) {
  std::size_t n = 0;
  for (std::uint8_t p = 1; p <= TTrendSeries::kParams; ++p) n += trend.Points(p).size();
  return n;
}

TSample Take(Tz& z, const TTapWatch& tap) {
  TSample s;
  s.RssKib = ResidentKib(getpid()).value_or(-1);
  s.CpuNs = ProcessCpuNs(getpid()).value_or(-1);
  s.Requests = tap.Requests();
  s.TrafficRows = z.TrafficLog.rowCount();
  s.TrendPoints = TrendPoints(z.Trend);
  s.At.start();
  return s;
}

// The figures, each printed on a line of its own and kept for the CSV.
class TFigures {
 public:
  void Add(const std::string& figure, double value, const std::string& line) {
    std::printf("  %-28s %s\n", figure.c_str(), line.c_str());
    rows_.emplace_back(figure, value);
  }
  void Append(const QString& path, std::uint32_t seed) const {
    QFile csv(path);
    const bool fresh = !csv.exists() || csv.size() == 0;
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Append)) Fail("cannot write " + path.toStdString());
    if (fresh) csv.write("run,seed,figure,value\n");
    const QByteArray run = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8();
    for (const auto& [figure, value] : rows_)
      csv.write(run + ',' + QByteArray::number(seed) + ',' + QByteArray::fromStdString(figure) + ',' +
                QByteArray::number(value, 'g', 10) + '\n');
  }

 private:
  std::vector<std::pair<std::string, double>> rows_;
};

std::string Format(const char* format, auto... values) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, values...);
  return buf;
}

class TSoak {
 public:
  TSoak(const TArgs& a, const QString& link)
      : a_(a),
        plan_(a.Seed, static_cast<int>(kReplyTimeout.count()), kDelayMarginMinMs, kDelayMarginMaxMs),
        sim_(a, link),
        faults_(sim_, plan_),
        tap_(faults_),
        window_(link, a.Baud, 0),
        z_(window_.Window()),
        technician_(z_, tap_, plan_) {
    z_.Link.Tap().Subscribe(&tap_);
  }
  ~TSoak() { z_.Link.Tap().Unsubscribe(&tap_); }

  void Stop() { stop_ = true; }

  int Run() {
    std::printf("fault_soak: seed %u, %d Bd, warm-up %.0f s, then %.1f min under faults\n", a_.Seed, a_.Baud,
                a_.WarmupSeconds, a_.Seconds / 60);
    std::fflush(stdout);
    QElapsedTimer warmup;
    warmup.start();
    Cycle(true);
    RunUntil([&] { return stop_ || warmup.elapsed() >= a_.WarmupSeconds * 1000; },
             static_cast<qint64>(a_.WarmupSeconds * 1000) + 1000);
    const double warmup_s = static_cast<double>(warmup.elapsed()) / 1000;
    Settle("the warm-up");
    FillStores(warmup_s);

    const TSample start = Take(z_, tap_);
    Cycle(true);
    RunUntil([&] { return stop_ || start.At.elapsed() >= a_.Seconds * 1000; },
             static_cast<qint64>(a_.Seconds * 1000) + 1000);
    const double soak_s = static_cast<double>(start.At.elapsed()) / 1000;
    Settle("the run");
    const TSample end = Take(z_, tap_);
    z_.BitBtn2Click();
    tap_.Pairing().Finish();
    return Report(start, end, soak_s);
  }

 private:
  // Starts the cycle with faults and restarts, as at the run's start.
  void Cycle(bool on) {
    z_.Edit1->setText(QStringLiteral("0"));
    technician_.SetRestarting(on);
    faults_.SetOn(on);
    technician_.Press();
  }

  // Brings the cycle to rest without cutting an exchange short: no more faults or
  // restarts, a long pause after the next value, and then, once every exchange has
  // ended and no box is open, "Стоп".
  void Settle(const char* after) {
    faults_.SetOn(false);
    technician_.SetRestarting(false);
    bool cleared = false;
    faults_.Clear([&](long) { cleared = true; });
    z_.Edit1->setText(QStringLiteral("3600000"));
    const bool quiet =
        RunUntil([&] { return cleared && !technician_.BoxOpen() && !tap_.Pairing().Open() && tap_.QuietFor(kQuietMs); },
                 kQuietBoundMs);
    if (!quiet) std::printf("fault_soak: the cycle did not come to rest after %s\n", after);
    z_.BitBtn2Click();
  }

  // The stores at their steady state, so that growth after this is not one filling.
  void FillStores(double warmup_s) {
    // The trend store: an hour of points per parameter at the warm-up's rate, dated
    // back from now; the first of them drops what the warm-up left.
    const QDateTime now = QDateTime::currentDateTime();
    for (std::uint8_t p = 1; p <= TTrendSeries::kParams; ++p) {
      const std::deque<TTrendPoint> seen = z_.Trend.Points(p);
      if (seen.empty()) Fail("no value of parameter " + std::to_string(p) + " in the warm-up");
      const QString unit = z_.Trend.Unit(p);
      const double per_ms = static_cast<double>(seen.size()) / (warmup_s * 1000);
      const auto count = static_cast<std::size_t>(per_ms * static_cast<double>(TTrendSeries::kKeepMs));
      for (std::size_t i = 0; i < count; ++i) {
        const TTrendPoint& like = seen[i % seen.size()];
        const auto back_ms = static_cast<qint64>(static_cast<double>(count - i) / per_ms);
        z_.Trend.AddValue(p, like.Dp, unit, like.Value, now.addMSecs(-back_ms));
      }
    }
    // The traffic table: copies of the frames just seen, through its listener side, as
    // the link would tell them, until it holds as many as it keeps.
    const auto& kept = tap_.Kept();
    if (kept.empty()) Fail("no traffic in the warm-up");
    for (std::size_t i = 0; i < static_cast<std::size_t>(TTrafficLog::kMaxRows); ++i) {
      std::visit(
          [&](const auto& e) {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, TRequestWritten>)
              z_.TrafficLog.RequestWritten(e);
            else
              z_.TrafficLog.ExchangeEnded(e);
          },
          kept[i % kept.size()]);
    }
    if (!RunUntil([&] { return z_.TrafficLog.rowCount() >= TTrafficLog::kMaxRows; }, kQuietBoundMs))
      std::printf("fault_soak: the traffic table holds %d rows, not %d\n", z_.TrafficLog.rowCount(),
                  TTrafficLog::kMaxRows);
    std::printf(
        "fault_soak: stores brought to their steady state: traffic table %d rows (its cap), trend %zu "
        "points (an hour at the warm-up's rate)\n",
        z_.TrafficLog.rowCount(), TrendPoints(z_.Trend));
  }

  int Report(const TSample& start, const TSample& end, double soak_s) {
    TExchangePairing& pairing = tap_.Pairing();
    const TCycleOrder& order = tap_.Order();
    TFigures f;
    std::printf("\nFault soak, seed %u, %.1f min measured after %.0f s of warm-up (counts over the whole run):\n",
                a_.Seed, soak_s / 60, a_.WarmupSeconds);
    f.Add("seed", a_.Seed, std::to_string(a_.Seed));
    f.Add("minutes", soak_s / 60, Format("%.2f", soak_s / 60));
    f.Add("exchanges", static_cast<double>(pairing.Requests()),
          Format("%ld requests written, %ld ended with an outcome", pairing.Requests(), pairing.Ended()));
    for (int k = 0; k < static_cast<int>(TEndKind::kCount); ++k) {
      const auto kind = static_cast<TEndKind>(k);
      f.Add("outcome_" + std::string(KindName(kind)), static_cast<double>(pairing.Count(kind)),
            std::to_string(pairing.Count(kind)));
    }
    f.Add("ends_unrequested", static_cast<double>(pairing.Unrequested()),
          Format("%ld (late replies and stray frames the link told as ends), %ld stray-byte events",
                 pairing.Unrequested(), tap_.Stray()));
    long injected = 0;
    for (int k = 0; k < static_cast<int>(TFaultKind::kCount); ++k) {
      const auto kind = static_cast<TFaultKind>(k);
      const auto it = faults_.Injected().find(kind);
      const long n = it == faults_.Injected().end() ? 0 : it->second;
      injected += n;
      f.Add("fault_" + std::string(FaultName(kind)), static_cast<double>(n), std::to_string(n));
    }
    f.Add("faults", static_cast<double>(injected),
          Format("%ld put on, %ld of them taken off unhit when the cycle was stopped; %ld control errors", injected,
                 faults_.LeftAtClear(), faults_.ControlErrors()));
    std::string boxes;
    long box_count = 0;
    for (const auto& [text, n] : technician_.Boxes()) {
      boxes += Format(" \"%s\" %ld;", text.toStdString().c_str(), n);
      box_count += n;
    }
    f.Add("boxes", static_cast<double>(box_count), std::to_string(box_count) + ":" + boxes);
    f.Add("restarts", static_cast<double>(technician_.RestartsAfterBox()),
          Format("%ld after a box, %ld after the cycle stood still %lld s without one; %ld presses in all",
                 technician_.RestartsAfterBox(), technician_.RestartsAfterStall(),
                 static_cast<long long>(kStallMs / 1000), technician_.Presses()));
    f.Add("restarts_after_stall", static_cast<double>(technician_.RestartsAfterStall()),
          std::to_string(technician_.RestartsAfterStall()));

    const long without = pairing.WithoutOutcome() + pairing.Unmatched();
    f.Add("without_outcome", static_cast<double>(without),
          Format("%ld requests whose exchange never ended, %ld ends with no request open: %s", pairing.WithoutOutcome(),
                 pairing.Unmatched(), without == 0 ? "ok" : "BROKEN"));
    const bool runs_match = order.Runs() == technician_.Presses();
    const long breaks = order.Breaks() + (runs_match ? 0 : 1);
    f.Add("order_breaks", static_cast<double>(breaks),
          Format("%ld in %ld value requests; %ld runs of the cycle for %ld presses: %s", order.Breaks(),
                 order.ValueRequests(), order.Runs(), technician_.Presses(), breaks == 0 ? "ok" : "BROKEN"));
    for (std::size_t i = 0; i < order.BreakNotes().size() && i < 10; ++i)
      std::printf("    %s\n", order.BreakNotes()[i].c_str());

    const double growth = static_cast<double>(end.RssKib - start.RssKib);
    f.Add("rss_start_kib", static_cast<double>(start.RssKib), Format("%.1f MiB", start.RssKib / 1024.0));
    f.Add("rss_end_kib", static_cast<double>(end.RssKib), Format("%.1f MiB", end.RssKib / 1024.0));
    f.Add("rss_growth_kib", growth,
          Format("%+.0f KiB (target < %.0f KiB): %s", growth, kRssTargetKib, growth < kRssTargetKib ? "ok" : "OVER"));
    f.Add("traffic_rows_start", start.TrafficRows, std::to_string(start.TrafficRows));
    f.Add("traffic_rows_end", end.TrafficRows, std::to_string(end.TrafficRows));
    f.Add("trend_points_start", static_cast<double>(start.TrendPoints), std::to_string(start.TrendPoints));
    f.Add("trend_points_end", static_cast<double>(end.TrendPoints), std::to_string(end.TrendPoints));
    const long measured = end.Requests - start.Requests;
    const double cpu_us = measured > 0 ? static_cast<double>(end.CpuNs - start.CpuNs) / 1000 / measured : 0;
    f.Add("cpu_us_per_exchange", cpu_us, Format("%.0f µs over %ld exchanges measured", cpu_us, measured));
    f.Append(a_.Csv, a_.Seed);
    std::printf("CSV: %s\n", a_.Csv.toStdString().c_str());
    return without == 0 && breaks == 0 ? 0 : 1;
  }

  const TArgs& a_;
  TFaultPlan plan_;
  TSimulator sim_;
  TFaultInjector faults_;
  TTapWatch tap_;
  TReadingsWindow window_;
  Tz& z_;
  TTechnician technician_;
  bool stop_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TApplication::setApplicationName(QStringLiteral("orlenta"));
  const TArgs a = Parse(argc, argv);
  QTemporaryDir lines;
  TSoak soak(a, lines.filePath(QStringLiteral("line")));
  OnStopSignals([&soak] { soak.Stop(); });
  return soak.Run();
}
