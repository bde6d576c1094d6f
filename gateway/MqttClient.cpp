#include "gateway/MqttClient.h"

#include <QThread>

#include "gateway/Log.h"
#include "gateway/RetryDelay.h"

namespace orlenta::gateway {

namespace {

// A clean end is given this long when the owner of a link did not say.
constexpr std::chrono::milliseconds kCloseDefault{2000};
// The way out waits for a session's thread its time to end and this much more.
constexpr std::chrono::milliseconds kEndMargin{500};
// A broker that takes the connection but does not answer it is given up after this.
constexpr std::chrono::milliseconds kConnackTimeout{10'000};

}  // namespace

TMqttLink::TMqttLink(TClock& clock, TLog log, QObject* parent)
    : QObject(parent), clock_(clock), log_(std::move(log)), next_(clock), answer_(clock) {
  connect(&wake_, &TMqttWake::Arrived, this, &TMqttLink::Take, Qt::QueuedConnection);
  connect(&next_, &TFineTimer::timeout, this, [this] {
    if (connection_) connection_->Go();
  });
  connect(&answer_, &TFineTimer::timeout, this, [this] {
    if (connection_) connection_->GiveUp(attempt_);
  });
}

TMqttLink::~TMqttLink() { Finish(kCloseDefault); }

bool TMqttLink::Open(const TMqttSession& session, std::string& error) {
  if (connection_) return true;
  TMqttSession own = session;
  // On a test's clock the test waits for the broker to have taken each message.
  own.RoundTrips = clock_.RunsTimers();
  auto connection = std::make_shared<TMqttConnection>(own, mailbox_, log_);
  if (!connection->Open(error)) return false;
  connection_ = std::move(connection);
  where_ = session.Host + ":" + std::to_string(session.Port);
  client_id_ = session.ClientId;
  mailbox_->WakeWith(&wake_);
  return true;
}

void TMqttLink::Connect() {
  if (!connection_) return;
  // A test's clock lets no time pass while the session's thread is at work on its own or
  // has told something not yet taken here.
  clock_.WatchWork(this, [this] { return connection_ && (connection_->UnderWay() || mailbox_->Holding()); });
  connection_->Connect();
}

void TMqttLink::Publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
  if (connection_) connection_->Publish(topic, payload, qos, retain);
}

void TMqttLink::Subscribe(const std::string& topic, int qos) {
  if (connection_) connection_->Subscribe(topic, qos);
}

bool TMqttLink::ClashSuspected() const { return connection_ && retry_.ClashSuspected(clock_.Now()); }

void TMqttLink::Take() {
  using TKind = TMqttEvent::TKind;
  for (TMqttEvent& event : mailbox_->Take()) {
    if (!connection_) return;  // finished meanwhile: nothing more is told
    switch (event.Kind) {
      case TKind::Connected:
        answer_.stop();
        retry_.Connected(clock_.Now());
        connected_ = true;
        emit ConnectedChanged(true);
        break;
      case TKind::Disconnected:
        connected_ = false;
        emit ConnectedChanged(false);
        break;
      case TKind::Message:
        emit MessageArrived(event.Topic, event.Payload);
        break;
      case TKind::Attempting:
        attempt_ = event.Attempt;
        answer_.start(static_cast<int>(kConnackTimeout.count()));
        break;
      case TKind::Failed:
        answer_.stop();
        retry_.Failed();
        Later();
        break;
      case TKind::Lost: {
        const TMqttRetry::TLoss loss = retry_.Lost(clock_.Now(), event.TakenOver);
        if (loss.NewClash)
          log_(TLevel::Warning,
              "mqtt: the broker at " + where_ + " ended the session of " + client_id_ +
                  (event.TakenOver ? " for another client of that id" : " again within seconds of connecting") +
                  ": another gateway probably has the same gateway.name; trying again with a growing delay");
        Later();
        break;
      }
    }
  }
}

void TMqttLink::Later() {
  const double spread = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  next_.StartFor(RetryDelay(retry_.Failures(), spread));
}

void TMqttLink::Finish(std::chrono::milliseconds timeout) {
  if (!connection_) return;
  mailbox_->WakeWith(nullptr);
  clock_.ForgetWork(this);
  next_.stop();
  answer_.stop();
  connected_ = false;
  // While the event loop runs on, the session ends by itself; on the way out it is waited
  // for, so that the last messages leave before the process does.
  const bool way_out = QThread::currentThread()->loopLevel() == 0;
  if (!connection_->Finish(timeout, way_out ? std::optional(timeout + kEndMargin) : std::nullopt))
    log_(TLevel::Warning, "mqtt: the broker session did not end in time; leaving without it");
  connection_.reset();
}

}  // namespace orlenta::gateway
