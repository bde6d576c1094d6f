#pragma once
// The broker as the gateway's thread sees it. The session itself runs on threads of its
// own (TMqttConnection): libmosquitto blocks in places (it looks the broker's name up and
// loads the TLS files at every attempt, and a clean end waits for the broker), and none
// of that may hold up the thread that serves Modbus TCP. What happened there comes back
// through one mailbox and is signalled here, on the thread that made the link; what is
// published goes straight into libmosquitto, which never waits for the broker doing so.
// When the session tries again, and when it gives up an attempt the broker does not
// answer, is kept here on the gateway's clock: the system's, or a test's, on which the
// delays of a broker that is away pass when the test lets them.

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "gateway/Log.h"
#include "gateway/MqttConnection.h"
#include "gateway/MqttMailbox.h"
#include "gateway/MqttRetry.h"
#include "link/Clock.h"
#include "link/FineTimer.h"

namespace orlenta::gateway {

class TMqttLink : public QObject {
  Q_OBJECT

 public:
  // The clock outlives the link.
  TMqttLink(TClock& clock, TLog log, QObject* parent = nullptr);
  // Finish, with the time a clean end is given, unless it was called.
  ~TMqttLink() override;

  // Sets the session up, the will included; false, with the reason, when libmosquitto
  // refuses it (a CA file it cannot read, say).
  bool Open(const TMqttSession& session, std::string& error);
  // Connects in the background, and again whenever the broker is lost, with a growing
  // delay. A session of this process that is still ending is waited for first: the same
  // client id would take its place at the broker before its last messages were out.
  void Connect();
  // As this thread was last told: a change reaches it after libmosquitto's thread saw it.
  bool Connected() const { return connected_; }

  // Dropped when there is no connection, since everything is published again on
  // connecting; in the order given otherwise.
  void Publish(const std::string& topic, std::string_view payload, int qos, bool retain);
  void Subscribe(const std::string& topic, int qos);

  // Another client of our id seems to take our session over (most likely another gateway
  // with the same gateway.name), from such a takeover until a connection has lasted
  // 30 s: what the broker holds may then be the other's, so nothing retained is to be
  // emptied.
  bool ClashSuspected() const;
  // The broker owes an answer to the connection being made, a QoS 1 message or a round
  // trip after a QoS 0 one: for a test on its own clock, which gives a real broker the
  // time.
  bool Owed() const { return connection_ && connection_->Owed(); }
  // How many messages went to libmosquitto so far; with Owed, what a test's subscriber
  // waits for before it has everything.
  std::uint64_t Sent() const { return connection_ ? connection_->Sent() : 0; }

  // What was published goes out, then the disconnect, within `timeout`, on the session's
  // thread, which ends after it. This thread waits for that only when its event loop
  // will not run again (the way out); otherwise the session ends on its own.
  void Finish(std::chrono::milliseconds timeout);

 signals:
  void ConnectedChanged(bool connected);
  void MessageArrived(const std::string& topic, const QByteArray& payload);

 private:
  // On this thread: what the session told, in order.
  void Take();
  // The session's attempt ended: the next one after the delay.
  void Later();

  TClock& clock_;
  TLog log_;
  std::shared_ptr<TMqttMailbox> mailbox_ = std::make_shared<TMqttMailbox>();
  TMqttWake wake_;
  std::shared_ptr<TMqttConnection> connection_;  // from Open to Finish
  bool connected_ = false;
  std::string where_;      // host:port, for the log
  std::string client_id_;  // the session's
  TMqttRetry retry_;
  std::minstd_rand random_{std::random_device{}()};
  TFineTimer next_;        // the delay before the next attempt
  TFineTimer answer_;      // the time the broker has to answer an attempt
  std::uint64_t attempt_ = 0;  // the attempt answer_ runs for
};

}  // namespace orlenta::gateway
