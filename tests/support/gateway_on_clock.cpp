#include "tests/support/gateway_on_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>
#include <thread>

#include "gateway/Config.h"

namespace orlenta::testing {

TGatewayOnClock::TGatewayOnClock() = default;

TGatewayOnClock::~TGatewayOnClock() { Stop(); }

bool TGatewayOnClock::Start(const std::string& config, std::map<std::string, std::vector<std::string>> meters,
                            std::string* error) {
  gateway::TConfigRead read = gateway::ReadGatewayConfig(config);
  if (!read.Errors.empty()) {
    if (error) *error = read.Errors.front().Message;
    return false;
  }
  gateway::TLinePlatform platform;
  platform.Clock = &clock_;
  platform.MakeTransport = [this, meters](const gateway::TLineConfig& line, TClock& clock) {
    auto simulated = std::make_unique<TSimulatedLine>(clock, meters.at(line.Name));
    lines_[line.Name] = simulated.get();
    return simulated;
  };
  // Called on the gateway's thread and its MQTT session's.
  gateway::TLog log([this](gateway::TLevel, std::string_view line) {
    const std::lock_guard lock(log_mutex_);
    log_ += line;
  });
  gateway_ = std::make_unique<gateway::TGateway>(std::move(read.Config), false, std::move(platform), std::move(log));
  return true;
}

void TGatewayOnClock::Stop() {
  if (!gateway_) return;
  // What is still owed comes first, as the event loop of the program would take it.
  Settle();
  gateway_.reset();
  lines_.clear();
  clock_.Settle();
}

bool TGatewayOnClock::Quiet() const {
  const gateway::TMqttPublisher* mqtt = gateway_ ? gateway_->Mqtt() : nullptr;
  return !answers_ || !mqtt || !mqtt->AwaitingBroker();
}

bool TGatewayOnClock::Settle() { return Await([] { return true; }); }

bool TGatewayOnClock::Await(const std::function<bool()>& done) {
  const QDeadlineTimer give_up(kRealLimit);
  for (;;) {
    // The gateway's threads and its event loop, time standing still.
    clock_.Settle();
    if (Quiet() && done()) return true;
    if (give_up.hasExpired()) return false;
    // What comes from the broker wakes the event loop; nothing more to do until it
    // comes, so the thread gives way to those that bring it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::yield();
  }
}

bool TGatewayOnClock::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const TSteadyTime until = clock_.Now() + limit;
  if (!Settle()) return false;
  while (!done()) {
    if (clock_.Now() >= until) return false;
    TSteadyTime next = std::min(clock_.Now() + kStep, until);
    if (const auto alarm = clock_.NextAlarm(); alarm && *alarm < next) next = std::max(*alarm, clock_.Now());
    clock_.AdvanceTo(next);
    if (!Settle()) return false;
  }
  return true;
}

bool TGatewayOnClock::Logged(const std::string& text, std::chrono::milliseconds limit, std::size_t from) {
  return RunUntil([&] { return Log().find(text, from) != std::string::npos; }, limit);
}

std::string TGatewayOnClock::Log() const {
  const std::lock_guard lock(log_mutex_);
  return log_;
}

void TGatewayOnClock::ClearLog() {
  const std::lock_guard lock(log_mutex_);
  log_.clear();
}

}  // namespace orlenta::testing
