#pragma once
// One session with an MQTT broker, on libmosquitto's own network thread
// (mosquitto_loop_start). libmosquitto looks the broker's name up and sets TLS up on the
// thread that connects, so a thread of the session's own makes every attempt and ends
// the session cleanly. When the next attempt comes and when an unanswered one is given
// up is the gateway's thread's to say, on the gateway's clock (TMqttLink): this thread
// tells it each attempt and its end through the mailbox and waits to be told; a fresh
// libmosquitto client is made for each attempt, so that nothing of a lost connection
// (its queued packets, its messages awaiting acknowledgement) is carried into the next.
// The callbacks, on libmosquitto's thread, only note what happened for that thread and
// post what the gateway's thread must know into the mailbox.

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "gateway/Log.h"
#include "gateway/MqttTlsCause.h"

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

namespace orlenta::gateway {

class TMqttMailbox;
class TMqttOrder;

struct TMqttSession {
  std::string ClientId;
  std::string Host;
  std::uint16_t Port = 1883;
  bool Tls = false;
  std::string CaFile;  // empty: the system's certificate authorities
  // A client certificate and its key, PEM, for brokers that want one; both or neither.
  std::string CertFile;
  std::string KeyFile;
  std::string Username;
  std::optional<std::string> Password;
  // The Last Will, retained with QoS 1.
  std::string WillTopic;
  std::string WillPayload;
  // Each QoS 0 message is followed by a round trip to the broker (an UNSUBSCRIBE of a
  // topic never subscribed, which the broker takes in order and acknowledges), so that
  // Owed tells when the broker has taken it too: for a test's clock, which lets no time
  // pass before then. Never set on the system's clock.
  bool RoundTrips = false;
};

class TMqttConnection : public std::enable_shared_from_this<TMqttConnection> {
 public:
  TMqttConnection(TMqttSession session, std::shared_ptr<TMqttMailbox> mailbox, TLog log);
  ~TMqttConnection();
  TMqttConnection(const TMqttConnection&) = delete;
  TMqttConnection& operator=(const TMqttConnection&) = delete;

  // Checks what libmosquitto will be given (the will, the credentials, the TLS files);
  // false with the reason.
  bool Open(std::string& error);
  // Starts the session's thread: it connects, and again whenever the broker is lost.
  void Connect();

  // From the gateway's thread, straight into libmosquitto; never waits for the broker.
  // False when there is no connection: the message is dropped, since everything is
  // published again on connecting.
  bool Publish(const std::string& topic, std::string_view payload, int qos, bool retain);
  void Subscribe(const std::string& topic, int qos);

  // From the gateway's thread, its clock's say: the next attempt may start (the delay
  // after a failure is over)...
  void Go();
  // ...or the attempt told as `attempt` has had its time for an answer.
  void GiveUp(std::uint64_t attempt);
  // The session's thread is at work on its own (starting, connecting, telling an end),
  // not waiting for the broker or for the gateway's word: a test's clock lets no time
  // pass meanwhile.
  bool UnderWay() const;
  // The broker owes an answer: to the connection being made, or to a QoS 1 message or a
  // round trip (RoundTrips) of this connection.
  bool Owed() const;
  // How many messages were handed to libmosquitto on every connection so far.
  std::uint64_t Sent() const;

  // What was published goes out and is acknowledged, then the disconnect, within
  // `timeout`, on the session's thread; returns at once. `wait`: the caller waits that
  // long at most for the session's thread to end (the way out); otherwise, or when it
  // did not end in time, the thread goes on by itself, holding what it needs. False
  // when it was waited for and did not end.
  bool Finish(std::chrono::milliseconds timeout, std::optional<std::chrono::milliseconds> wait);

 private:
  struct TOut {
    std::string Topic;
    std::string Payload;
    int Qos = 0;
    bool Retain = false;
    bool Subscribe = false;  // a subscription to Topic, not a message
  };
  // What comes after an attempt: the next one after the delay, or at once (with MQTT
  // 3.1.1), or nothing.
  enum class TEnd { Later, Again, Finished };
  // Where the session's thread is, for UnderWay and Owed.
  enum class TPhase { UnderWay, Answering, Serving, Waiting };
  // What a failed attempt is told as.
  enum class TFault { Outage, Fault, Refusal };  // Fault: the broker or the files must be mended

  static void OnConnect(mosquitto*, void* self, int rc, int flags, const mqtt5__property* properties);
  static void OnDisconnect(mosquitto*, void* self, int rc, const mqtt5__property* properties);
  static void OnPublish(mosquitto*, void* self, int mid, int reason, const mqtt5__property* properties);
  static void OnUnsubscribe(mosquitto*, void* self, int mid, const mqtt5__property* properties);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mqtt5__property* properties);
  static void OnLog(mosquitto*, void* self, int level, const char* text);

  // A libmosquitto client set up for the next attempt, or nullptr with the reason.
  mosquitto* Make(std::string& error);
  // On the session's thread.
  void Run();
  TEnd Attempt(mosquitto* mosq);
  // After an attempt that ended Later: the end told, until the gateway's thread says go.
  void WaitForNext();
  // The broker accepted: until the connection is lost or the session finished.
  TEnd Serve(mosquitto* mosq, std::unique_lock<std::mutex>& lock);
  // Refused, failed or unanswered: told, or MQTT 3.1.1 next.
  TEnd Unanswered(mosquitto* mosq, std::unique_lock<std::mutex>& lock);
  // The TCP connection made, or why not. libmosquitto 2.0 takes a TLS connection that
  // was refused for one still being made and spins on it, so its thread starts only
  // once the connection is there.
  bool Reached(mosquitto* mosq, std::string& why);
  // Waits for the acknowledgements, then disconnects.
  void EndCleanly(mosquitto* mosq, std::unique_lock<std::mutex>& lock);
  // Ends libmosquitto's thread; its client is then the session thread's alone.
  void Stop(mosquitto* mosq, std::unique_lock<std::mutex>& lock);
  // Under mutex_, with a connection.
  bool Send(mosquitto* mosq, const TOut& out);
  void SendHeld(mosquitto* mosq);
  void Told(const std::string& reason, TFault fault);
  std::string Where() const;
  TTlsFiles Files() const;
  bool Finishing() const;  // under mutex_

  const TMqttSession session_;
  const std::shared_ptr<TMqttMailbox> mailbox_;
  const TLog log_;
  std::shared_ptr<TMqttOrder> order_;
  std::uint64_t place_ = 0;
  std::thread thread_;

  // Shared by the three threads. Lock order: mutex_ may be held while calling into
  // libmosquitto (a publish, from the gateway's thread or from a callback releasing
  // held messages); libmosquitto holds none of the mutexes a publish takes while it
  // calls a callback, and its callbacks take only mutex_. The session's thread never
  // holds it while calling into libmosquitto.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  mosquitto* live_ = nullptr;  // the client whose thread runs; publishes go to it
  bool connected_ = false;     // the broker accepted, and the connection is up
  std::optional<int> connack_;
  std::optional<int> over_;  // how libmosquitto said the connection ended
  int over_errno_ = 0;
  TTlsNotes tls_;
  std::set<int> unacked_;  // QoS 1 messages without their acknowledgement
  std::set<int> trips_;    // round trips (RoundTrips) without their acknowledgement
  std::uint64_t sent_ = 0;
  // Held back, in order, while as many QoS 1 messages are in flight as the broker
  // takes (MQTT 5's receive maximum): libmosquitto would hold back the QoS 1 ones alone
  // and let later QoS 0 ones overtake them.
  std::deque<TOut> held_;
  int receive_max_ = 0;
  std::optional<std::chrono::steady_clock::time_point> finish_by_;
  bool ended_ = false;
  TPhase phase_ = TPhase::UnderWay;
  bool go_ = false;
  std::uint64_t attempt_ = 0;  // told with Attempting
  bool given_up_ = false;      // on attempt_

  // The session thread's own.
  mosquitto* first_ = nullptr;  // made by Open, for the first attempt
  bool mqtt5_ = true;           // until a broker refuses it
  bool mqtt5_taken_ = false;    // this broker once took MQTT 5: never fall back
  bool failure_told_ = false;   // since the last connection
  std::string refusal_told_;    // the last refusal or TLS fault logged
  std::optional<bool> lost_;    // the attempt's connection was lost (taken over: said so)
};

}  // namespace orlenta::gateway
