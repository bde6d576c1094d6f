#include "simline/SimulatedLine.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "sim/baud_rates.h"
#include "sim/line_switch.h"
#include "sim/options.h"
#include "sim/wrong_speed.h"

namespace orlenta {
namespace {

sim::Options OptionsOf(const std::vector<std::string>& args) {
  // The program must be told where its line is; this line is in memory.
  std::vector<std::string_view> words{"--link", "in-memory"};
  words.insert(words.end(), args.begin(), args.end());
  sim::Options options = sim::ParseOptions(words);
  // Bytes cross the wire at its speed, a request before its reply: on a test's clock
  // that costs no time, and a response time is what a real line would show.
  options.sim.timing.pace = true;
  return options;
}

}  // namespace

TSimulatedLine::TSimulatedLine(TClock& clock, const std::vector<std::string>& sim_args)
    : clock_(clock),
      sim_(OptionsOf(sim_args).sim, clock.Now(), TrafficLogOf(OptionsOf(sim_args))),
      control_(sim_, *this),
      meters_baud_(OptionsOf(sim_args).sim.timing.baud),
      due_(clock) {
  sim_.OnRequest([this](sim::TimePoint, std::span<const std::uint8_t>) { ++requests_heard_; });
  connect(&due_, &TFineTimer::timeout, this, &TSimulatedLine::Due);
}

TSimulatedLine::~TSimulatedLine() = default;

sim::TrafficLog TSimulatedLine::TrafficLogOf(const sim::Options& options) {
  if (!options.verbose) return sim::TrafficLog({}, clock_.Now());
  return sim::TrafficLog(
      [this](std::string_view line) {
        traffic_ += line;
        traffic_ += '\n';
      },
      clock_.Now());
}

std::string TSimulatedLine::Command(std::string_view line) {
  std::string reply = control_.Handle(line, clock_.Now());
  // A fault or a setting may have changed what is due, and when.
  Schedule();
  return reply;
}

std::map<std::string, std::string> TSimulatedLine::State(std::optional<std::uint16_t> address) {
  return sim::StateFields(Command(address ? "state " + std::to_string(*address) : std::string("state")));
}

void TSimulatedLine::Open(const QString& device, std::int32_t baud, bool rs485) {
  if (!plugged_)
    throw ETransportOpenFailed({TOpenFailure::Missing, {}, QStringLiteral("the simulated line is unplugged")});
  if (rs485)
    throw EComPortError(
        QStringLiteral("Cannot switch %1 to RS-485 mode: a simulated line has no such mode").arg(device).toStdString());
  open_ = true;
  baud_ = baud;
}

void TSimulatedLine::Close() {
  if (!open_) return;
  open_ = false;
  received_.clear();
  // What was half heard or still to go out is lost with the line, as when the port of a
  // pseudo-terminal is closed.
  sim_.LineLost();
  Schedule();
}

void TSimulatedLine::Write(const std::uint8_t* data, std::size_t len) {
  if (!open_) throw EComPortError("Cannot write to the simulated line: it is not open");
  last_written_us_ = clock_.NowUs();
  const sim::TimePoint now = clock_.Now();
  const std::span<const std::uint8_t> bytes(data, len);
  // Sent at another speed than the meters listen at, the bytes are garbage to them.
  const speed_t sent_at = sim::SpeedOf(static_cast<std::uint32_t>(baud_)).value_or(B0);
  if (const auto note = sim::WrongSpeedNote(sent_at, static_cast<std::uint32_t>(meters_baud_), len)) {
    sim_.Log().Note(now, *note);
    return;
  }
  sim_.Receive(bytes, now);
  if (const auto order = sim_.TakeHangup()) Unplug(order->back_after, now);
  Schedule();
}

QByteArray TSimulatedLine::TakeReceived() { return std::exchange(received_, {}); }

void TSimulatedLine::Schedule() {
  std::optional<sim::TimePoint> next = sim_.NextDeadline();
  if (replug_at_ && (!next || *replug_at_ < *next)) next = replug_at_;
  if (!next) {
    due_.stop();
    return;
  }
  due_.StartFor(std::max(*next - clock_.Now(), sim::Duration::zero()));
}

void TSimulatedLine::Due() {
  const sim::TimePoint now = clock_.Now();
  if (replug_at_ && now >= *replug_at_) Replug(now);
  sim_.Tick(now);
  const sim::Bytes bytes = sim_.TakeDue(now);
  if (const auto order = sim_.TakeHangup()) {
    Unplug(order->back_after, now);
  } else if (open_ && !bytes.empty()) {
    received_.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    emit Readable();
  }
  Schedule();
}

std::string TSimulatedLine::Unplug(std::optional<sim::Duration> back_after, sim::TimePoint now) {
  if (!plugged_) return "error the line is unplugged already";
  plugged_ = false;
  sim_.LineLost();
  replug_at_.reset();
  if (back_after) replug_at_ = now + *back_after;
  const std::string when = sim::UnplugSpan(back_after);
  sim_.Log().Note(now, "line unplugged" + when);
  if (open_) {
    open_ = false;
    received_.clear();
    emit Lost();
  }
  Schedule();
  return "ok hangup" + when;
}

std::string TSimulatedLine::Replug(sim::TimePoint now) {
  if (plugged_) return "error the line is plugged in";
  plugged_ = true;
  replug_at_.reset();
  sim_.Log().Note(now, "line plugged in: in memory");
  Schedule();
  return "ok replug in memory";
}

}  // namespace orlenta
