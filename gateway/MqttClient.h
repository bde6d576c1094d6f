#pragma once
// One session with an MQTT broker. TMqttClient drives libmosquitto from the Qt event loop
// of the thread it lives on: socket notifiers call its reads and writes, a timer its
// keep-alive, and a broker that is down or lost is tried again with a growing delay.
// libmosquitto's callbacks only take notes; what they tell is signalled once the library
// has returned, so that no slot ever runs inside it.
//
// TMqttLink runs such a client on a thread of its own. libmosquitto blocks in places: it
// looks the broker's name up and loads the TLS authorities at every attempt, and a clean
// end waits for the broker. None of that may hold up the thread that serves Modbus TCP,
// so that thread only hands finished messages over.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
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
  // for at most `timeout`; the thread it is called on waits that long at most.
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

  // Children, let go with deleteLater: a notifier may be dropped from its own slot. The
  // timers are children too, so that they move with the client to its thread.
  int socket_ = -1;
  QSocketNotifier* reader_ = nullptr;
  QSocketNotifier* writer_ = nullptr;
  QTimer misc_{this};
  QTimer retry_{this};
  QTimer connack_wait_{this};
  std::minstd_rand random_;
};

// Wakes the other thread of a TMqttLink for what was handed over; carries nothing itself.
class TMqttWake : public QObject {
  Q_OBJECT
 signals:
  void Arrived();
};

// A TMqttClient on a thread of its own, used from the thread that made the link. Both ways
// what is handed over goes through a mutex-guarded list and a wake that carries nothing;
// what is published goes out on the client's thread in the order given.
class TMqttLink : public QObject {
  Q_OBJECT

 public:
  explicit TMqttLink(QObject* parent = nullptr);
  // Finish, with the time a clean end is given, unless it was called.
  ~TMqttLink() override;

  // As TMqttClient::Open, on the caller's thread; the client's thread starts once it is set up.
  bool Open(const TMqttSession& session, std::string& error);
  // Connects in the background, and again whenever the broker is lost. A session of this
  // process that is still ending is waited for first, on the client's thread: the same
  // client id would take its place at the broker before its last messages were out.
  void Connect();
  // As this thread was last told: a change reaches it after the client's thread made it.
  bool Connected() const { return connected_; }

  // Queued for the client's thread; dropped there when it has no connection, as
  // TMqttClient::Publish drops it.
  void Publish(const std::string& topic, std::string_view payload, int qos, bool retain);
  void Subscribe(const std::string& topic, int qos);

  // What was queued goes out, then the disconnect, within `timeout`, on the client's
  // thread, which ends after it. This thread waits for that only when its event loop
  // will not run again (the way out); otherwise the session ends on its own.
  void Finish(std::chrono::milliseconds timeout);

 signals:
  void ConnectedChanged(bool connected);
  void MessageArrived(const std::string& topic, const QByteArray& payload);

 private:
  struct TShared;
  struct TItem;
  void Queue(TItem item);
  // On this thread: what the client's thread told, in order.
  void Take();

  std::shared_ptr<TShared> shared_;
  TMqttWake to_client_;  // emitted here, taken on the client's thread
  TMqttWake to_link_;    // emitted there while the link is there, taken here
  QThread* thread_ = nullptr;      // running from Open to Finish
  TMqttClient* client_ = nullptr;  // lives on thread_, deleted there
  bool connected_ = false;
};

}  // namespace orlenta::gateway
