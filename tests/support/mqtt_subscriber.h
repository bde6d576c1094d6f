#pragma once
// A test's own MQTT client, driven on the test's thread by its event loop (no thread of
// libmosquitto's, so that ThreadSanitizer sees nothing shared): it takes every message
// of a broker with the QoS and retain flag it came with, and publishes what a test plays
// (Home Assistant coming online). Independent of the gateway's client on purpose.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
class QTimer;

namespace orlenta {
class TClock;
}

namespace orlenta::testing {

struct TMqttMessage {
  std::string Topic;
  std::string Payload;
  int Qos = 0;
  bool Retained = false;
  std::chrono::steady_clock::time_point At;  // when it came, on the system's clock or StampOn's
};

class TMqttSubscriber {
 public:
  // Subscribes to every topic with QoS 2, so that each message keeps the QoS it was
  // published with. ca_file: TLS, trusting that authority.
  explicit TMqttSubscriber(int port, const std::string& ca_file = "");
  ~TMqttSubscriber();
  TMqttSubscriber(const TMqttSubscriber&) = delete;
  TMqttSubscriber& operator=(const TMqttSubscriber&) = delete;

  // Connected and subscribed, within the time-out (the event loop runs meanwhile).
  bool Ready(int timeout_ms = 10000);
  // Everything the broker held for us when we subscribed has come: a message of our own,
  // sent after the subscription, came back.
  bool Sync(int timeout_ms = 10000);

  // Runs the event loop until the messages so far satisfy the condition.
  bool WaitFor(const std::function<bool(const std::vector<TMqttMessage>&)>& done, int timeout_ms = 10000);
  // Until a message on the topic came, after the first `after` of them, whose payload
  // satisfies the condition (any, when none).
  bool WaitFor(const std::string& topic, const std::function<bool(const std::string&)>& payload = {},
               int timeout_ms = 10000, std::size_t after = 0);
  // Until at least `count` messages came on the topic.
  bool WaitForCount(const std::string& topic, std::size_t count, int timeout_ms = 10000);

  std::vector<TMqttMessage> Messages() const;
  std::vector<TMqttMessage> Of(const std::string& topic) const;
  std::optional<TMqttMessage> Last(const std::string& topic) const;
  std::size_t Count(const std::string& topic) const { return Of(topic).size(); }

  bool Publish(const std::string& topic, const std::string& payload, bool retain = false);

  // Each message that comes from now on is stamped with this clock's time (a test's, of
  // the thread the subscriber runs on), not the system's. The clock outlives it.
  void StampOn(const orlenta::TClock& clock) { clock_ = &clock; }
  // Takes at once everything the broker has sent so far (what is in the socket), not at
  // the event loop's next turn; whether anything was there.
  bool Drain();
  // Sends a message of our own, to come back through the broker after everything it had
  // for us by then (its messages to one client keep their order)...
  bool BeginSync();
  // ...which has come back.
  bool Synced() const;

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
  // One turn of libmosquitto's network loop, without waiting; a lost connection is
  // made again, as the broker of a test may be restarted.
  void Turn();

  mosquitto* mosq_ = nullptr;
  std::unique_ptr<QTimer> loop_;
  std::chrono::steady_clock::time_point last_attempt_{};
  std::vector<TMqttMessage> messages_;
  const orlenta::TClock* clock_ = nullptr;
  bool subscribed_ = false;
  std::vector<std::string> synced_;
  int syncs_ = 0;
};

}  // namespace orlenta::testing
