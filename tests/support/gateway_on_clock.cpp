#include "tests/support/gateway_on_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>
#include <thread>

#include "gateway/Config.h"

namespace orlenta::testing {

TGatewayOnClock::~TGatewayOnClock() { Stop(); }

bool TGatewayOnClock::Start(const std::string& config, std::map<std::string, std::vector<std::string>> meters,
                            std::string* error, bool verbose) {
  gateway::TConfigRead read = gateway::ReadGatewayConfig(config);
  if (!read.Errors.empty()) {
    if (error) *error = read.Errors.front().Message;
    return false;
  }
  auto run = std::make_unique<TRun>();
  gateway::TLinePlatform platform;
  platform.Clock = &clock_;
  platform.MakeTransport = [lines = &run->Lines, meters](const gateway::TLineConfig& line, TClock& clock) {
    auto simulated = std::make_unique<TSimulatedLine>(clock, meters.at(line.Name));
    (*lines)[line.Name] = simulated.get();
    return simulated;
  };
  // Called on the gateway's thread and its MQTT session's.
  gateway::TLog log([text = run->Log](gateway::TLevel, std::string_view line) {
    const std::lock_guard lock(text->Mutex);
    text->Text += line;
  });
  run->Gateway = std::make_unique<gateway::TGateway>(std::move(read.Config), verbose, std::move(platform), std::move(log));
  runs_.push_back(std::move(run));
  return true;
}

void TGatewayOnClock::Stop() {
  if (runs_.empty()) return;
  // What is still owed comes first, as the event loop of the program would take it.
  Settle();
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
    (*run)->Gateway.reset();
    (*run)->Lines.clear();
  }
  clock_.Settle();
}

std::uint64_t TGatewayOnClock::Sent() const {
  std::uint64_t sent = 0;
  for (const auto& run : runs_)
    if (const gateway::TMqttPublisher* mqtt = run->Gateway ? run->Gateway->Mqtt() : nullptr) sent += mqtt->Sent();
  return sent;
}

bool TGatewayOnClock::Quiet() const {
  return !answers_ || std::none_of(runs_.begin(), runs_.end(), [](const auto& run) {
    const gateway::TMqttPublisher* mqtt = run->Gateway ? run->Gateway->Mqtt() : nullptr;
    return mqtt && mqtt->AwaitingBroker();
  });
}

TMqttSubscriber& TGatewayOnClock::Subscribe(int port) {
  subscribers_.push_back(std::make_unique<TMqttSubscriber>(port));
  subscribers_.back()->StampOn(clock_);
  return *subscribers_.back();
}

bool TGatewayOnClock::Settle() { return Await([] { return true; }); }

bool TGatewayOnClock::Await(const std::function<bool()>& done) {
  const QDeadlineTimer give_up(kRealLimit);
  for (;;) {
    // The gateways' threads and their event loop, time standing still; then what the
    // broker passed on to the subscribers, which it did before it answered.
    clock_.Settle();
    // The gateways owing nothing, the broker has taken what they sent before; what it
    // passed on reaches a subscriber before its own message sent after that.
    const std::uint64_t sent = Sent();
    const bool quiet = Quiet();
    if (quiet && sent != synced_sent_) {
      for (const auto& subscriber : subscribers_) subscriber->BeginSync();
      synced_sent_ = sent;
    }
    bool took = false;
    for (const auto& subscriber : subscribers_) took = subscriber->Drain() || took;
    const bool synced =
        std::all_of(subscribers_.begin(), subscribers_.end(), [](const auto& s) { return s->Synced(); });
    if (quiet && synced && sent == synced_sent_ && !took && done()) return true;
    if (give_up.hasExpired()) return false;
    // What comes from the broker wakes the event loop; nothing more to do until it
    // comes, so the thread gives way to those that bring it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::yield();
  }
}

bool TGatewayOnClock::Step(TSteadyTime until) {
  TSteadyTime next = std::min(clock_.Now() + kStep, until);
  if (const auto alarm = clock_.NextAlarm(); alarm && *alarm < next) next = std::max(*alarm, clock_.Now());
  clock_.AdvanceTo(next);
  return Settle();
}

bool TGatewayOnClock::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const TSteadyTime until = clock_.Now() + limit;
  if (!Settle()) return false;
  while (!done()) {
    if (clock_.Now() >= until || !Step(until)) return false;
  }
  return true;
}

bool TGatewayOnClock::Pass(std::chrono::milliseconds span) {
  const TSteadyTime until = clock_.Now() + span;
  if (!Settle()) return false;
  while (clock_.Now() < until)
    if (!Step(until)) return false;
  return true;
}

bool TGatewayOnClock::Logged(const std::string& text, std::chrono::milliseconds limit, std::size_t from,
                             std::size_t which) {
  return RunUntil([&] { return Log(which).find(text, from) != std::string::npos; }, limit);
}

std::string TGatewayOnClock::Log(std::size_t which) const {
  TLogText& log = *runs_.at(which)->Log;
  const std::lock_guard lock(log.Mutex);
  return log.Text;
}

void TGatewayOnClock::ClearLog(std::size_t which) {
  TLogText& log = *runs_.at(which)->Log;
  const std::lock_guard lock(log.Mutex);
  log.Text.clear();
}

}  // namespace orlenta::testing
