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
#include "link/convert.h"
#include "link/frame.h"
#include "link/reply.h"

namespace orlenta::cli {
namespace {

struct TFound {
  std::uint16_t Address;
  int Baud;
  TSerialReply Serial;
};

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

constexpr int kBitsPerCharacter = 10;  // start, 8 data, stop
// Beyond the wire time: the meter's turnaround and the converter's latency.
constexpr int kScanMarginMs = 50;

// What a ReadSerial exchange needs on this line: request and reply on the wire, and
// the margin.
std::chrono::milliseconds ScanTimeout(int baud) {
  const int bytes = kCommands[ReadSerial].ReqLen + kCommands[ReadSerial].AnsLen;
  return std::chrono::milliseconds(bytes * kBitsPerCharacter * 1000 / baud + 1 + kScanMarginMs);
}

std::vector<int> Bauds(const TCommandLine& cl, int current) {
  if (!cl.Bauds) return {current};
  std::vector<int> bauds;
  for (const QString& part : cl.Bauds->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const std::int32_t baud = StrToInt(part.trimmed().toStdString());
    if (baud <= 0) UsageError("--bauds: " + part.toStdString() + " is not a speed");
    bauds.push_back(baud);
  }
  if (bauds.empty()) UsageError("--bauds: no speed given");
  return bauds;
}

// A line on standard error that redraws itself, only where a person watches.
class TProgress {
 public:
  explicit TProgress(long long total) : total_(total), shown_(StderrIsTerminal()) { clock_.start(); }
  ~TProgress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void Update(long long done, int baud, std::size_t found) {
    if (!shown_) return;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(kWidth * done / total_);
    const long long left_s = done ? clock_.elapsed() * (total_ - done) / done / 1000 : 0;
    std::fprintf(stderr, "\r[%-*s] %lld/%lld at %d Bd, %zu found, about %lld s left\033[K", kWidth,
                 std::string(static_cast<std::size_t>(filled), '#').c_str(), done, total_, baud, found, left_s);
  }

 private:
  long long total_;
  bool shown_;
  QElapsedTimer clock_;
};

void Print(const TCommandLine& cl, const std::vector<TFound>& found) {
  if (cl.Json) {
    QJsonArray list;
    for (const TFound& f : found)
      list.append(QJsonObject{{"address", f.Address}, {"baud", f.Baud}, {"serial", f.Serial.Serial},
                              {"year", 2000 + f.Serial.YearLess2000}, {"params", f.Serial.ParamCount}});
    std::fputs(QJsonDocument(list).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return;
  }
  for (const TFound& f : found)
    PrintLine("address " + std::to_string(f.Address) + "  " + std::to_string(f.Baud) + " Bd  serial " +
              std::to_string(f.Serial.Serial) + "  year " + std::to_string(2000 + f.Serial.YearLess2000) +
              "  parameters " + std::to_string(f.Serial.ParamCount));
  if (found.empty()) std::fputs("no device answered\n", stderr);
}

}  // namespace

void RunScan(TLineSession& line, const TCommandLine& cl) {
  RequireArgs(cl, 0, 0, "scan [--from A] [--to B] [--bauds LIST] [--timeout MS]");
  const std::vector<int> bauds = Bauds(cl, line.Baud());
  CatchInterrupt();
  const long long per_baud = cl.To - cl.From + 1;
  TProgress progress(per_baud * static_cast<long long>(bauds.size()));
  std::vector<TFound> found;
  long long done = 0;
  for (int baud : bauds) {
    line.SetBaud(baud);
    line.SetTimeout(cl.TimeoutGiven ? cl.Line.Timeout : ScanTimeout(baud));
    for (int address = cl.From; address <= cl.To && !Interrupted(); ++address) {
      line.SetAddress(static_cast<std::uint16_t>(address));
      const TExchangeEnd end = line.TryExchange(ReadSerial);
      if (end.Outcome == TOutcome::Accepted)
        found.push_back({AddressAt(end.Reply.data()), baud, ReplySerial(end.Reply.data())});
      progress.Update(++done, baud, found.size());
    }
  }
  Print(cl, found);
}

}  // namespace orlenta::cli
