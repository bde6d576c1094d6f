#include "gateway/MqttPublisher.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "gateway/Log.h"
#include "gateway/MqttClient.h"
#include "gateway/MqttManifest.h"
#include "gateway/MqttPayloads.h"
#include "gateway/MqttRetry.h"
#include "link/FineTimer.h"

namespace orlenta::gateway {

namespace {

using std::chrono::milliseconds;

// On the way out the broker gets this long to take the last messages.
constexpr milliseconds kCloseTimeout{2000};
// A password file is a line; anything larger is not one.
constexpr qint64 kLargestPasswordFile = 64 * 1024;

// The password, without the line end an editor leaves; nothing, with the reason logged,
// when the file cannot be read. Its content is never logged.
// The same check as --check's, for a file that went away after it.
std::optional<std::string> ReadPassword(const std::string& path, const TLog& log) {
  QFile file(QString::fromStdString(path));
  std::optional<std::string> why = UnreadableFile(path, kLargestPasswordFile);
  if (!why && !file.open(QIODevice::ReadOnly)) why = file.errorString().toStdString();
  if (why) {
    log(TLevel::Error, "mqtt: cannot read the password file " + path + ": " + *why + "; not connecting to the broker");
    return std::nullopt;
  }
  std::string password = file.readAll().toStdString();
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  return password;
}

// How long a connection must last before the old manifest is acted on; tests, which
// have no twin to wait for, shorten it with ORLENTA_TEST_MQTT_SETTLE_MS.
milliseconds SettleAfter() {
  bool given = false;
  const int ms = qEnvironmentVariableIntValue("ORLENTA_TEST_MQTT_SETTLE_MS", &given);
  return given && ms >= 0 ? milliseconds(ms) : std::chrono::duration_cast<milliseconds>(TMqttRetry::kCutShort);
}

}  // namespace

class TMqttPublisher::TImpl {
 public:
  TImpl(TMqttPublisher& owner, const std::string& gateway, const TMqttConfig& config, const TMeterTable& table,
        TClock& clock, TLog log)
      : owner_(owner),
        clock_(clock),
        log_(std::move(log)),
        gateway_(gateway),
        config_(config),
        table_(table),
        topics_{config.BaseTopic, gateway, config.DiscoveryPrefix},
        version_(QCoreApplication::applicationVersion().toStdString()),
        settle_(clock) {
    QObject::connect(&settle_, &TFineTimer::timeout, &owner_, [this] { ActOnManifest(); });
    // A publisher made while the gateway runs (a reload with new [mqtt] settings) takes
    // the meters that are being read as they are.
    for (const TMeterRecord& meter : table_.Records()) {
      const bool read = meter.State == TMeterState::Online &&
                        std::any_of(meter.Params.begin(), meter.Params.end(), [](auto& p) { return p.Has; });
      Out(meter.Key()).ReadSinceOutage = read;
    }
  }

  ~TImpl() {
    if (!client_) return;
    if (client_->Connected() && leave_nothing_ && !ClashSuspected()) {
      LeaveNothing();
    } else if (client_->Connected()) {
      // The newest values held back by the rate limit, then "offline" for all: the will
      // would say so for the gateway alone, and only once the broker notices.
      for (auto& [key, out] : meters_)
        if (out.StateDue) PublishState(key);
      for (const TMeterRecord& meter : table_.Records())
        client_->Publish(topics_.Availability(meter.Key()), kOffline, 1, true);
      client_->Publish(topics_.Status(), kOffline, 1, true);
    }
    // On the link's thread; waited for only on the way out, not when a reload replaces
    // this publisher while Modbus TCP is being served.
    client_->Finish(kCloseTimeout);
  }

  void Start() {
    if (client_) return;
    TMqttSession session;
    session.ClientId = "orlenta-" + gateway_;
    session.Host = config_.Host;
    session.Port = config_.Port;
    session.Tls = config_.Tls;
    session.CaFile = config_.CaFile;
    session.CertFile = config_.CertFile;
    session.KeyFile = config_.KeyFile;
    session.Username = config_.Username;
    if (!config_.PasswordFile.empty()) {
      session.Password = ReadPassword(config_.PasswordFile, log_);
      if (!session.Password) return;
    }
    session.WillTopic = topics_.Status();
    session.WillPayload = kOffline;
    auto client = std::make_unique<TMqttLink>(clock_, log_);
    std::string error;
    if (!client->Open(session, error)) {
      log_(TLevel::Error, "mqtt: " + error + "; not connecting to the broker");
      return;
    }
    client_ = std::move(client);
    QObject::connect(client_.get(), &TMqttLink::ConnectedChanged, &owner_, [this](bool connected) {
      if (connected) connected_at_ = clock_.Now();
      if (connected)
        PublishAll();
      else
        EndRoundTrip();
      emit owner_.ConnectedChanged(connected);
    });
    QObject::connect(client_.get(), &TMqttLink::MessageArrived, &owner_,
                     [this](const std::string& topic, const QByteArray& payload) { Arrived(topic, payload); });
    client_->Connect();
  }

  bool Connected() const { return client_ && client_->Connected(); }
  // The broker owes an answer to the connection or to a message, or our own message on
  // the sync topic has not come back yet.
  bool AwaitingBroker() const { return client_ && (client_->Owed() || !sync_token_.empty()); }
  std::uint64_t Sent() const { return client_ ? client_->Sent() : 0; }

  void StateChanged(const TMeterKey& key) {
    const TMeterRecord* meter = table_.Find(key);
    if (!meter) return;
    // Online again needs a good value again: the line's first answer after an outage is
    // who the meter is, not what it reads.
    if (meter->State != TMeterState::Online) Out(key).ReadSinceOutage = false;
    PublishAvailability(*meter);
  }

  // Who it is (serial number, year, how many parameters it has) or a parameter's unit:
  // what its sensors say changes.
  void Described(const TMeterKey& key) {
    if (const TMeterRecord* meter = table_.Find(key)) PublishDiscovery(*meter);
    // How many parameters it has decides which of its sensors there are.
    UpdateManifest();
  }

  void ValueRead(const TMeterKey& key, std::uint8_t param) {
    const TMeterRecord* meter = table_.Find(key);
    if (!meter || param < 1 || param > 3) return;
    TMeterOut& out = Out(key);
    if (meter->State == TMeterState::Online) out.ReadSinceOutage = true;
    PublishAvailability(*meter);
    // A sensor is described once its first value gives its unit, and again when the unit
    // or decimal point is changed on the meter; not at every value.
    const std::pair<std::uint8_t, std::uint8_t> unit_dp{meter->Params[param].Unit, meter->Params[param].Dp};
    if (!out.Discovery[param] || out.UnitDp[param] != unit_dp) {
      out.UnitDp[param] = unit_dp;
      PublishDiscovery(*meter);
    }
    out.StateDue = true;
    if (!Connected()) return;
    const auto since = clock_.Now() - out.LastState;
    const milliseconds interval(config_.MinPublishMs);
    if (since >= interval) {
      PublishState(key);
    } else if (!out.Timer->isActive()) {
      // The newest of each parameter goes out when the interval allows; nothing waits
      // for a next value that may never come.
      out.Timer->StartFor(std::chrono::ceil<milliseconds>(interval - since));
    }
  }

  void Gone(const std::vector<TMeterKey>& gone) {
    for (const TMeterKey& key : gone) {
      if (const TMeterRecord* meter = table_.Find(key)) {
        // Configured anew: it starts again as a meter not read yet.
        meters_.erase(key);
        PublishAvailability(*meter);
        PublishDiscovery(*meter);
        continue;
      }
      meters_.erase(key);
      // Without a broker now, at the next connection: retained topics outlive us.
      if (Connected())
        Remove(key);
      else
        removed_.insert(key);
    }
    UpdateManifest();
  }

  void LeaveNothingBehind() { leave_nothing_ = true; }

 private:
  struct TMeterOut {
    bool ReadSinceOutage = false;                                   // a good value since the start or the last outage
    std::optional<bool> Available;                                  // what the broker has from us on this connection
    std::array<std::optional<std::string>, 4> Discovery;            // each parameter's, "" removed
    std::array<std::pair<std::uint8_t, std::uint8_t>, 4> UnitDp{};  // of the last value described
    bool StateDue = false;
    TSteadyTime LastState{};
    std::unique_ptr<TFineTimer> Timer;
  };

  TMeterOut& Out(const TMeterKey& key) {
    auto [at, fresh] = meters_.try_emplace(key);
    if (fresh) {
      at->second.Timer = std::make_unique<TFineTimer>(clock_);
      QObject::connect(at->second.Timer.get(), &TFineTimer::timeout, &owner_, [this, key] {
        if (auto out = meters_.find(key); out != meters_.end() && out->second.StateDue) PublishState(key);
      });
    }
    return at->second;
  }

  // A meter's topics emptied: Home Assistant forgets its sensors, and the broker
  // keeps nothing of it.
  void Remove(const TMeterKey& key) {
    if (!config_.DiscoveryPrefix.empty())
      for (std::uint8_t p = 1; p <= 3; ++p) client_->Publish(topics_.SensorConfig(key, p), "", 1, true);
    client_->Publish(topics_.Availability(key), "", 1, true);
    client_->Publish(topics_.State(key), "", 0, true);
  }

  void Arrived(const std::string& topic, const QByteArray& payload) {
    if (topic == topics_.Manifest()) {
      if (!sync_token_.empty()) found_manifest_ = payload.toStdString();
    } else if (topic == topics_.Sync()) {
      if (!sync_token_.empty() && payload.toStdString() == sync_token_) TookManifest();
    } else if (topic == topics_.DiscoveryStatus() && payload == QByteArray(kOnline.data())) {
      // Home Assistant (re)started: it knows nothing of us until told again.
      for (auto& [key, out] : meters_) out.Discovery = {};
      PublishDiscovery();
    }
  }

  // On every connection: the broker may be new and know nothing.
  void PublishAll() {
    for (auto& [key, out] : meters_) {
      out.Available.reset();
      out.Discovery = {};
      out.LastState = {};
    }
    AskForManifest();
    client_->Publish(topics_.Status(), kOnline, 1, true);
    if (!config_.DiscoveryPrefix.empty()) client_->Subscribe(topics_.DiscoveryStatus(), 1);
    for (const TMeterKey& key : std::exchange(removed_, {}))
      if (!table_.Find(key)) Remove(key);
    PublishDiscovery();
    for (const TMeterRecord& meter : table_.Records()) {
      PublishAvailability(meter);
      if (std::any_of(meter.Params.begin(), meter.Params.end(), [](auto& p) { return p.Has; }))
        PublishState(meter.Key());
    }
  }

  void PublishDiscovery() {
    if (config_.DiscoveryPrefix.empty() || !Connected()) return;
    client_->Publish(topics_.GatewayConfig(), GatewayConfigPayload(topics_, version_), 1, true);
    for (const TMeterRecord& meter : table_.Records()) PublishDiscovery(meter);
  }

  // Each polled parameter's sensor once it can be described, and an empty configuration
  // for a parameter no longer polled, each only when it differs from what went out.
  void PublishDiscovery(const TMeterRecord& meter) {
    if (config_.DiscoveryPrefix.empty() || !Connected()) return;
    const std::vector<std::uint8_t> polled = PolledParams(meter);
    TMeterOut& out = Out(meter.Key());
    for (std::uint8_t p = 1; p <= 3; ++p) {
      std::optional<std::string> payload;
      if (std::find(polled.begin(), polled.end(), p) == polled.end())
        payload = std::string();
      else
        payload = SensorConfigPayload(topics_, meter, p, version_);
      if (out.Discovery[p] == payload) continue;
      client_->Publish(topics_.SensorConfig(meter.Key(), p), *payload, 1, true);
      out.Discovery[p] = std::move(payload);
    }
  }

  void PublishAvailability(const TMeterRecord& meter) {
    if (!Connected()) return;
    TMeterOut& out = Out(meter.Key());
    const bool available = meter.State == TMeterState::Online && out.ReadSinceOutage;
    if (out.Available == available) return;
    const bool changed = out.Available.has_value();
    client_->Publish(topics_.Availability(meter.Key()), available ? kOnline : kOffline, 1, true);
    out.Available = available;
    // The state kept by the broker follows at once, past the rate limit: going offline it
    // keeps nothing read before the outage, and coming back the first state beside
    // "online" holds only what was read since, never the last one from before.
    if (changed && std::any_of(meter.Params.begin(), meter.Params.end(), [](auto& p) { return p.Has; }))
      PublishState(meter.Key());
  }

  void PublishState(const TMeterKey& key) {
    TMeterOut& out = Out(key);
    out.StateDue = false;
    out.Timer->stop();
    out.LastState = clock_.Now();
    if (const TMeterRecord* meter = table_.Find(key); meter && Connected())
      client_->Publish(topics_.State(key), StatePayload(*meter, table_.Now()), 0, true);
  }

  // The manifest the broker kept for us comes on subscribing, before a message sent
  // after the subscription comes back: that message ends the wait, whatever the time
  // it takes, and none coming before it means there is none.
  void AskForManifest() {
    EndRoundTrip();
    sync_token_ = std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++syncs_);
    client_->Subscribe(topics_.Manifest(), 1);
    client_->Subscribe(topics_.Sync(), 1);
    client_->Publish(topics_.Sync(), sync_token_, 1, false);
  }

  void EndRoundTrip() {
    sync_token_.clear();
    found_manifest_.clear();
    manifest_known_ = false;
    settle_.stop();
    old_manifest_.clear();
  }

  // The old manifest is acted on only once the connection has lasted a while without a
  // sign of another gateway of our name: a twin that takes the session back does so
  // within seconds of losing it (its first retry comes after a second or so), and a
  // connection of ours it ends that soon clears nothing of what may be its own.
  void TookManifest() {
    const std::string found = std::exchange(found_manifest_, {});
    EndRoundTrip();
    old_manifest_ = found;
    const auto lasted = clock_.Now() - connected_at_;
    settle_.StartFor(std::max<milliseconds>(std::chrono::duration_cast<milliseconds>(settle_after_ - lasted),
                                            milliseconds(0)));
  }

  // What the old manifest names and the configuration no longer has is emptied, and the
  // new manifest takes its place.
  void ActOnManifest() {
    if (!Connected()) return;
    const std::string found = std::exchange(old_manifest_, {});
    TManifestRead old;
    if (!found.empty()) old = ReadManifest(found, topics_);
    if (!found.empty() && !old.Readable)
      log_(TLevel::Warning, "mqtt: " + topics_.Manifest() + " holds no manifest; nothing emptied after it");
    else if (old.PassedOver > 0)
      log_(TLevel::Warning, "mqtt: " + topics_.Manifest() + " names " + std::to_string(old.PassedOver) +
                               " topics that are not this gateway's; they are left alone");
    if (ClashSuspected()) {
      // What the broker holds may be the other gateway's: nothing is emptied, and its
      // manifest stays until the next connection looks again.
      log_(TLevel::Warning, "mqtt: another gateway named " + gateway_ +
                               " seems to use the broker; nothing emptied, the manifest left as it is");
      return;
    }
    const std::vector<std::string> clear = ToClear(old.Topics, RetainedTopics(topics_, table_), topics_);
    for (const std::string& topic : clear) client_->Publish(topic, "", 1, true);
    if (!clear.empty())
      log_(TLevel::Info,
          "mqtt: emptied " + std::to_string(clear.size()) + " retained topics the configuration no longer has");
    manifest_known_ = true;
    listed_.reset();
    UpdateManifest();
  }

  // Once the old manifest was taken on this connection, the new one goes out whenever
  // what the configuration may retain changes.
  void UpdateManifest() {
    if (!Connected() || !manifest_known_ || ClashSuspected()) return;
    std::set<std::string> retained = RetainedTopics(topics_, table_);
    if (listed_ == retained) return;
    client_->Publish(topics_.Manifest(), ManifestPayload(topics_, retained), 1, true);
    listed_ = std::move(retained);
  }

  // Under another name nothing of the old one is ever published again: every topic it
  // may have retained is emptied, the status and last the manifest too, instead of
  // "offline". The clean end that follows sends no will.
  void LeaveNothing() {
    std::set<std::string> retained = RetainedTopics(topics_, table_);
    if (listed_) retained.insert(listed_->begin(), listed_->end());
    for (const std::string& topic : retained) client_->Publish(topic, "", 1, true);
    client_->Publish(topics_.Status(), "", 1, true);
    client_->Publish(topics_.Manifest(), "", 1, true);
  }

  // Another gateway of our name seems to take the session over: what the broker holds
  // may be its, so nothing of it is emptied, nor is its manifest replaced.
  bool ClashSuspected() const { return client_ && client_->ClashSuspected(); }

  TMqttPublisher& owner_;
  TClock& clock_;  // the gateway's: what every wait of the publisher and its link runs on
  TLog log_;
  std::string gateway_;
  TMqttConfig config_;
  const TMeterTable& table_;
  TMqttTopics topics_;
  std::string version_;
  std::unique_ptr<TMqttLink> client_;
  std::map<TMeterKey, TMeterOut> meters_;
  std::set<TMeterKey> removed_;  // gone while there was no connection
  // The connection's start, and how long it must last before the old manifest is acted
  // on: the time within which a broker's ending it is taken for a twin taking it over.
  TSteadyTime connected_at_{};
  milliseconds settle_after_ = SettleAfter();
  TFineTimer settle_;
  std::string old_manifest_;  // taken on this connection, waiting for it to settle
  std::string sync_token_;       // our own message on the sync topic, awaited; empty: none
  std::string found_manifest_;   // the manifest that came while it was
  int syncs_ = 0;
  bool manifest_known_ = false;                  // the old manifest was taken on this connection
  std::optional<std::set<std::string>> listed_;  // what our manifest at the broker names
  bool leave_nothing_ = false;                   // renamed: on going, empty everything
};

TMqttPublisher::TMqttPublisher(const std::string& gateway, const TMqttConfig& config, const TMeterTable& table,
                               TClock& clock, TLog log, QObject* parent)
    : QObject(parent), impl_(std::make_unique<TImpl>(*this, gateway, config, table, clock, std::move(log))) {}

TMqttPublisher::~TMqttPublisher() = default;

void TMqttPublisher::Start() { impl_->Start(); }

bool TMqttPublisher::Connected() const { return impl_->Connected(); }

bool TMqttPublisher::AwaitingBroker() const { return impl_->AwaitingBroker(); }

std::uint64_t TMqttPublisher::Sent() const { return impl_->Sent(); }

void TMqttPublisher::MeterStateChanged(const TMeterKey& meter) { impl_->StateChanged(meter); }

void TMqttPublisher::MeterDescribed(const TMeterKey& meter) { impl_->Described(meter); }

void TMqttPublisher::ValueRead(const TMeterKey& meter, std::uint8_t param) { impl_->ValueRead(meter, param); }

void TMqttPublisher::MetersGone(const std::vector<TMeterKey>& gone) { impl_->Gone(gone); }

void TMqttPublisher::LeaveNothingBehind() { impl_->LeaveNothingBehind(); }

}  // namespace orlenta::gateway
