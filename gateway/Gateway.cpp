#include "gateway/Gateway.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "gateway/Log.h"

namespace orlenta::gateway {

namespace {

std::string HostPort(const TListenAddress& address) { return address.Host + ":" + std::to_string(address.Port); }

// A listen address that cannot be had (another program has the port) is asked for
// again this often.
constexpr std::chrono::seconds kListenRetry{5};
// Each line's thread is sent a heartbeat this often, and counts as stuck when it has
// taken none for kStuckAfter: well within systemd's watchdog period, and whatever
// retry_s is, for a line waiting to retry runs its event loop all the same. Not more
// often: each heartbeat wakes a line's thread, which the line cycle otherwise leaves
// asleep between its exchanges.
constexpr std::chrono::seconds kHeartbeat{2};
constexpr std::chrono::seconds kStuckAfter{5};

std::string Lines(std::size_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

const TMeterConfig& Meter(const TLineConfig& line, std::uint16_t address) {
  return *std::find_if(line.Meters.begin(), line.Meters.end(),
                       [address](const TMeterConfig& m) { return m.Address == address; });
}

std::string MeterWords(const TLineConfig& line, std::uint16_t address) {
  return "line " + line.Name + ": meter " + std::to_string(address) + " (" + Meter(line, address).Name + ")";
}

// The configured parameters a meter turns out not to have, which are not polled.
std::string NotPolled(const TMeterConfig& meter, const TMeterIdentity& identity) {
  const std::vector<std::uint8_t> polled = orlenta::PolledParams(meter.Parameters, identity.ParamCount);
  std::string missing;
  for (const std::uint8_t p : meter.Parameters)
    if (std::find(polled.begin(), polled.end(), p) == polled.end())
      missing += (missing.empty() ? "" : ", ") + std::to_string(p);
  return missing.empty() ? "" : "; parameter " + missing + " not polled: the meter has no such parameter";
}

}  // namespace

TGateway::TGateway(TGatewayConfig config, bool verbose, TLinePlatform platform, TLog log, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      verbose_(verbose),
      log_(std::move(log)),
      platform_(std::move(platform)),
      meters_(config_, Clock()),
      listen_retry_(Clock()) {
  listen_retry_.setInterval(kListenRetry);
  // Started again by each try that fails (TellListening).
  connect(&listen_retry_, &TFineTimer::timeout, this, [this] { RetryListening(); });
  heartbeat_.setInterval(kHeartbeat);
  connect(&heartbeat_, &QTimer::timeout, this, [this] { Beat(); });
  heartbeat_.start();
  StartModbus();
  StartMetrics();
  StartMqtt();
  for (const TLineConfig& line : config_.Lines) StartLine(line);
  log_(TLevel::Info, "gateway " + config_.Name + " started: " + Lines(config_.Lines.size()));
}

TGateway::~TGateway() {
  // The lines go first: nothing they tell reaches the table or the services after this.
  lines_.clear();
  // "offline" for the gateway and its meters, while the table still holds them.
  mqtt_.reset();
  metrics_.reset();
  modbus_.reset();
  log_(TLevel::Info, "gateway " + config_.Name + " stopped");
}

void TGateway::Reload(TGatewayConfig config) {
  // A line goes on as it is only when nothing of it changed; any other is stopped
  // before its successor opens the same device.
  std::size_t kept = 0;
  std::erase_if(lines_, [&](const std::unique_ptr<TLineRunner>& runner) {
    const bool same = std::any_of(config.Lines.begin(), config.Lines.end(),
                                  [&](const TLineConfig& line) { return line == runner->Config(); });
    if (same) {
      ++kept;
      return false;
    }
    log_(TLevel::Info, "reload: line " + runner->Config().Name + " stopped");
    return true;
  });
  const TGatewayConfig old = std::exchange(config_, std::move(config));
  // The gateway's name is in every topic and in the client id. A publisher that goes
  // says "offline" under the old names, for the meters of the old table; renamed, it
  // empties them instead, for nothing will be published under the old name again, and
  // its session ends before the new one starts.
  const bool new_broker_session = config_.Mqtt != old.Mqtt || config_.Name != old.Name;
  if (mqtt_ && config_.Name != old.Name) mqtt_->LeaveNothingBehind();
  if (new_broker_session) mqtt_.reset();
  const std::vector<TMeterKey> gone = meters_.Reconfigure(config_);
  if (new_broker_session) StartMqtt();
  if (mqtt_) mqtt_->MetersGone(gone);
  if (config_.Modbus != old.Modbus) {
    modbus_.reset();
    StartModbus();
  }
  // The gateway's name is a label of every sample.
  if (config_.Metrics != old.Metrics || config_.Name != old.Name) {
    metrics_.reset();
    StartMetrics();
  }
  for (const TLineConfig& line : config_.Lines)
    if (std::none_of(lines_.begin(), lines_.end(), [&](const auto& runner) { return runner->Config() == line; }))
      StartLine(line);
  log_(TLevel::Info, "reload: done; " + Lines(config_.Lines.size()) + ", " + std::to_string(kept) +
                        " of them polling on as they were");
}

void TGateway::StartModbus() {
  if (!config_.Modbus) return;
  modbus_ = std::make_unique<TModbusServer>(*config_.Modbus, meters_);
  ListenModbus(true);
}

bool TGateway::ListenModbus(bool first) {
  std::string error;
  const bool listening = modbus_->Listen(error);
  return TellListening("modbus", {config_.Modbus->Listen.Host, modbus_->Port()}, listening, error, first);
}

bool TGateway::ListenMetrics(bool first) {
  std::string error;
  const bool listening = metrics_->Listen(error);
  return TellListening("metrics", {config_.Metrics->Listen.Host, metrics_->Port()}, listening, error, first);
}

bool TGateway::TellListening(const std::string& service, const TListenAddress& at, bool listening,
                             const std::string& error, bool first) {
  if (listening) {
    log_(TLevel::Info, service + ": listening on " + HostPort(at));
    return true;
  }
  if (first) log_(TLevel::Error, error + "; tried again every " + std::to_string(kListenRetry.count()) + " s");
  if (!listen_retry_.isActive()) listen_retry_.start();
  return false;
}

void TGateway::RetryListening() {
  bool waiting = false;
  if (modbus_ && !modbus_->Listening()) waiting = !ListenModbus(false) || waiting;
  if (metrics_ && !metrics_->Listening()) waiting = !ListenMetrics(false) || waiting;
  if (!waiting) listen_retry_.stop();
}

void TGateway::StartMetrics() {
  if (!config_.Metrics) return;
  // Asked at each scrape, so that a service started anew on a reload is seen.
  auto figures = [this] {
    TServiceFigures f;
    if (modbus_) f.Modbus = modbus_->Figures();
    if (mqtt_) f.MqttConnected = mqtt_->Connected();
    return f;
  };
  metrics_ = std::make_unique<TMetricsServer>(config_.Name, *config_.Metrics, meters_, figures);
  ListenMetrics(true);
}

void TGateway::StartMqtt() {
  if (!config_.Mqtt) return;
  mqtt_ = std::make_unique<TMqttPublisher>(config_.Name, *config_.Mqtt, meters_, Clock(), log_);
  mqtt_->Start();
}

void TGateway::StartLine(const TLineConfig& line) {
  lines_.push_back(std::make_unique<TLineRunner>(line, platform_));
  Watch(*lines_.back());
  // A test's way to hold a line's thread up: ORLENTA_TEST_HOLD_UP_LINE=NAME:MS, a second
  // after the line starts.
  const QStringList hold_up = qEnvironmentVariable("ORLENTA_TEST_HOLD_UP_LINE").split(QLatin1Char(':'));
  if (hold_up.size() == 2 && hold_up[0].toStdString() == line.Name) {
    TLineRunner* runner = lines_.back().get();
    const std::chrono::milliseconds how_long(hold_up[1].toInt());
    QTimer::singleShot(std::chrono::seconds(1), runner, [runner, how_long] { runner->HoldUpForTest(how_long); });
  }
}

bool TGateway::LinesAlive() const { return stuck_.empty(); }

void TGateway::Beat() {
  const auto now = std::chrono::steady_clock::now();
  for (const auto& runner : lines_) {
    const std::string& name = runner->Config().Name;
    const bool stuck = now - runner->LastBeat() > kStuckAfter;
    if (stuck && stuck_.insert(name).second)
      log_(TLevel::Error, "line " + name + ": its thread has not answered for " + std::to_string(kStuckAfter.count()) +
                             " s; systemd's watchdog is no longer told the gateway is alive");
    else if (!stuck && stuck_.erase(name))
      log_(TLevel::Info, "line " + name + ": its thread answers again");
    runner->Beat();
  }
  // A line stopped by a reload is no longer waited for.
  std::erase_if(stuck_, [this](const std::string& name) {
    return std::none_of(lines_.begin(), lines_.end(), [&](const auto& r) { return r->Config().Name == name; });
  });
}

void TGateway::TookState(const std::string& line, std::uint16_t address, TMeterState state) {
  meters_.SetState(line, address, state);
  if (mqtt_) mqtt_->MeterStateChanged({line, address});
}

void TGateway::TookIdentity(const std::string& line, std::uint16_t address, const TMeterIdentity& identity) {
  meters_.SetIdentity(line, address, identity);
  if (mqtt_) mqtt_->MeterDescribed({line, address});
}

void TGateway::TookDescription(const std::string& line, std::uint16_t address, std::uint8_t param, std::uint8_t unit,
                               std::uint8_t dp) {
  meters_.SetDescription(line, address, param, unit, dp);
  if (mqtt_) mqtt_->MeterDescribed({line, address});
}

void TGateway::TookValue(const std::string& line, const TMeterValue& value) {
  meters_.SetValue(line, value, meters_.Now());
  if (mqtt_) mqtt_->ValueRead({line, value.Address}, value.Param);
}

void TGateway::Watch(TLineRunner& runner) {
  const TLineConfig& line = runner.Config();  // the runner's own copy, alive as long as it
  const std::string name = line.Name;
  connect(&runner, &TLineRunner::StateChanged, this, [this, &line](std::uint16_t address, TMeterState state) {
    TookState(line.Name, address, state);
    if (state == TMeterState::Online)
      log_(TLevel::Info, MeterWords(line, address) + " online");
    else if (state == TMeterState::Offline)
      log_(TLevel::Warning, MeterWords(line, address) + " offline: no good answer; asked again every " +
                               std::to_string(line.RetryS) + " s");
  });
  connect(&runner, &TLineRunner::MeterIdentified, this,
          [this, &line](std::uint16_t address, const TMeterIdentity& identity) {
            TookIdentity(line.Name, address, identity);
            log_(TLevel::Info, MeterWords(line, address) + ": serial " + std::to_string(identity.Serial) + ", year " +
                                  std::to_string(identity.Year) + ", " + std::to_string(identity.ParamCount) +
                                  " parameters" + NotPolled(Meter(line, address), identity));
          });
  connect(&runner, &TLineRunner::ParameterDescribed, this,
          [this, name](std::uint16_t address, std::uint8_t param, std::uint8_t unit, std::uint8_t dp) {
            TookDescription(name, address, param, unit, dp);
          });
  connect(&runner, &TLineRunner::ParameterAnswering, this,
          [this, &line](std::uint16_t address, std::uint8_t param, bool answering) {
            meters_.SetAnswering(line.Name, address, param, answering);
            const std::string words = MeterWords(line, address) + ": parameter " + std::to_string(param);
            if (answering)
              log_(TLevel::Info, words + " answers again");
            else
              log_(TLevel::Warning, words + " not answering; asked again every " + std::to_string(line.RetryS) + " s");
          });
  connect(&runner, &TLineRunner::ValueRead, this, [this, &line](const TMeterValue& v) {
    TookValue(line.Name, v);
    if (verbose_)
      log_(TLevel::Debug, MeterWords(line, v.Address) + ": parameter " + std::to_string(v.Param) + " = " +
                             std::to_string(v.Value) + " (unit " + std::to_string(v.Unit) + ", dp " +
                             std::to_string(v.Dp) + ")");
  });
  connect(&runner, &TLineRunner::ExchangeCounted, this,
          [this, name](std::uint16_t address, TExchangeKind kind, std::int64_t response_us) {
            meters_.CountExchange(name, address, kind, response_us);
          });
  connect(&runner, &TLineRunner::LineOpenChanged, this, [this, &line](bool open, const std::string& detail) {
    meters_.SetLineOpen(line.Name, open);
    if (open)
      log_(TLevel::Info, "line " + line.Name + ": " + line.Device + " open");
    else
      log_(TLevel::Error, "line " + line.Name + ": " + line.Device + " down, tried again every " +
                             std::to_string(line.RetryS) + " s: " + detail);
  });
}

}  // namespace orlenta::gateway
