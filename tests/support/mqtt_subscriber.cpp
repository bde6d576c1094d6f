#include "tests/support/mqtt_subscriber.h"

#include <mosquitto.h>

#include <poll.h>

#include <QTimer>
#include <algorithm>
#include <mutex>

#include "link/Clock.h"
#include "tests/support/run_until.h"

namespace orlenta::testing {

namespace {

// The test's own markers; kept apart from what is watched.
const std::string kSyncTopic = "orlenta-test-sync/";

}  // namespace

TMqttSubscriber::TMqttSubscriber(int port, const std::string& ca_file) {
  static std::once_flag library;
  std::call_once(library, [] { mosquitto_lib_init(); });
  mosq_ = mosquitto_new(nullptr, true, this);
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(mosq_, &TMqttSubscriber::OnConnect);
  mosquitto_subscribe_callback_set(mosq_, &TMqttSubscriber::OnSubscribe);
  mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
    auto* me = static_cast<TMqttSubscriber*>(self);
    TMqttMessage message{m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen), m->qos, m->retain,
                         me->clock_ ? me->clock_->Now() : std::chrono::steady_clock::now()};
    if (message.Topic.starts_with(kSyncTopic))
      me->synced_.push_back(message.Topic);
    else
      me->messages_.push_back(std::move(message));
  });
  if (!ca_file.empty()) mosquitto_tls_set(mosq_, ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
  mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
  // The waits of the tests run the event loop every few milliseconds.
  loop_ = std::make_unique<QTimer>();
  QObject::connect(loop_.get(), &QTimer::timeout, [this] { Turn(); });
  loop_->start(1);
}

TMqttSubscriber::~TMqttSubscriber() {
  loop_.reset();
  mosquitto_disconnect(mosq_);
  mosquitto_destroy(mosq_);
}

void TMqttSubscriber::Turn() {
  const int rc = mosquitto_loop(mosq_, 0, 1);
  if (rc == MOSQ_ERR_SUCCESS) return;
  // A broker that is down is asked again ten times a second, not at every turn.
  const auto now = std::chrono::steady_clock::now();
  if (now - last_attempt_ < std::chrono::milliseconds(100)) return;
  last_attempt_ = now;
  mosquitto_reconnect_async(mosq_);
}

bool TMqttSubscriber::Drain() {
  bool took = false;
  for (;;) {
    pollfd in{mosquitto_socket(mosq_), POLLIN, 0};
    if (in.fd < 0 || ::poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) return took;
    // A connection that ended is read as an error: made again at the next turn.
    if (mosquitto_loop_read(mosq_, 1) != MOSQ_ERR_SUCCESS) return took;
    took = true;
  }
}

void TMqttSubscriber::OnConnect(mosquitto* mosq, void*, int rc) {
  if (rc == 0) mosquitto_subscribe(mosq, nullptr, "#", 2);
}

void TMqttSubscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  static_cast<TMqttSubscriber*>(self)->subscribed_ = true;
}

bool TMqttSubscriber::Ready(int timeout_ms) {
  return RunUntil([&] { return subscribed_; }, timeout_ms);
}

bool TMqttSubscriber::Sync(int timeout_ms) {
  if (!Ready(timeout_ms) || !BeginSync()) return false;
  return RunUntil([&] { return Synced(); }, timeout_ms);
}

bool TMqttSubscriber::BeginSync() { return subscribed_ && Publish(kSyncTopic + std::to_string(++syncs_), "sync"); }

bool TMqttSubscriber::Synced() const {
  return syncs_ == 0 || std::find(synced_.begin(), synced_.end(), kSyncTopic + std::to_string(syncs_)) != synced_.end();
}

bool TMqttSubscriber::WaitFor(const std::function<bool(const std::vector<TMqttMessage>&)>& done, int timeout_ms) {
  return RunUntil([&] { return done(messages_); }, timeout_ms);
}

bool TMqttSubscriber::WaitFor(const std::string& topic, const std::function<bool(const std::string&)>& payload,
                              int timeout_ms, std::size_t after) {
  return WaitFor(
      [&](const std::vector<TMqttMessage>& messages) {
        std::size_t seen = 0;
        for (const TMqttMessage& m : messages) {
          if (m.Topic != topic || ++seen <= after) continue;
          if (!payload || payload(m.Payload)) return true;
        }
        return false;
      },
      timeout_ms);
}

bool TMqttSubscriber::WaitForCount(const std::string& topic, std::size_t count, int timeout_ms) {
  return WaitFor(
      [&](const std::vector<TMqttMessage>& messages) {
        return static_cast<std::size_t>(std::count_if(
                   messages.begin(), messages.end(), [&](const TMqttMessage& m) { return m.Topic == topic; })) >= count;
      },
      timeout_ms);
}

std::vector<TMqttMessage> TMqttSubscriber::Messages() const { return messages_; }

std::vector<TMqttMessage> TMqttSubscriber::Of(const std::string& topic) const {
  std::vector<TMqttMessage> of;
  for (const TMqttMessage& m : Messages())
    if (m.Topic == topic) of.push_back(m);
  return of;
}

std::optional<TMqttMessage> TMqttSubscriber::Last(const std::string& topic) const {
  std::vector<TMqttMessage> of = Of(topic);
  if (of.empty()) return std::nullopt;
  return of.back();
}

bool TMqttSubscriber::Publish(const std::string& topic, const std::string& payload, bool retain) {
  return mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                           retain) == MOSQ_ERR_SUCCESS;
}

}  // namespace orlenta::testing
