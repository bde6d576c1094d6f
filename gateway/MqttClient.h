#pragma once
// One session with an MQTT broker, libmosquitto driven by the Qt event loop of the thread
// that made it: socket notifiers call its reads and writes, a timer its keep-alive, and a
// broker that is down or lost is tried again with a growing delay. libmosquitto's
// callbacks only take notes; what they tell is signalled once the library has returned,
// so that no slot ever runs inside it.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace orlenta::gateway {

struct TMqttSession {
  std::string ClientId;
  std::string Host;
  std::uint16_t Port = 1883;
  bool Tls = false;
  std::string CaFile;  // empty: the system's certificate authorities
  std::string Username;
  std::optional<std::string> Password;
  // The Last Will, retained with QoS 1.
  std::string WillTopic;
  std::string WillPayload;
};

class TMqttClient : public QObject {
  Q_OBJECT

 public:
  explicit TMqttClient(QObject* parent = nullptr);
  // Without Close, the connection is dropped and the broker sends the will.
  ~TMqttClient() override;

  // Sets the session up, the will included; false, with the reason, when libmosquitto
  // refuses it (a CA file it cannot read, say).
  bool Open(const TMqttSession& session, std::string& error);
  // Connects in the background, and again whenever the broker is lost.
  void Connect();
  bool Connected() const { return connected_; }

  // False when there is no connection: the message is dropped, since everything is
  // published again on connecting.
  bool Publish(const std::string& topic, std::string_view payload, int qos, bool retain);
  void Subscribe(const std::string& topic, int qos);

  // A clean end: what is queued goes out, then the disconnect, the socket served by hand
  // for at most `timeout` (the event loop may not run again: this is the way out).
  void Close(std::chrono::milliseconds timeout);

 signals:
  void ConnectedChanged(bool connected);
  void MessageArrived(const std::string& topic, const QByteArray& payload);

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

  void Attempt();
  // After every call into libmosquitto from the event loop: the notifiers follow its
  // socket, and what its callbacks noted is acted on.
  void Settle();
  // The notifiers on the library's socket, the writer on while it has bytes to send.
  void Follow();
  // After a call made on the caller's behalf (a publish): only Follow, the rest later.
  void AfterCall();
  void Watch(int socket);
  void Unwatch();
  // No connection: told once per change, and tried again after the delay.
  void Failed();
  void Read();
  void Write();
  void Misc();
  std::string Where() const;

  mosquitto* mosq_ = nullptr;
  TMqttSession session_;
  bool attempted_ = false;
  bool closing_ = false;
  bool connected_ = false;
  bool dead_ = false;  // the connection is gone though the library still holds its socket
  int failures_ = 0;   // attempts in a row that did not end connected
  bool failure_told_ = false;
  std::string refusal_told_;

  // Noted by the callbacks.
  std::optional<int> connack_;
  std::string reason_;     // why the connection failed or was lost
  std::set<int> unacked_;  // QoS 1 messages without their acknowledgement
  std::vector<std::pair<std::string, QByteArray>> arrived_;

  // Children, let go with deleteLater: a notifier may be dropped from its own slot.
  int socket_ = -1;
  QSocketNotifier* reader_ = nullptr;
  QSocketNotifier* writer_ = nullptr;
  QTimer misc_;
  QTimer retry_;
  QTimer connack_wait_;
  std::minstd_rand random_;
};

}  // namespace orlenta::gateway
