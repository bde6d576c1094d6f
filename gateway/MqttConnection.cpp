#include "gateway/MqttConnection.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "gateway/Log.h"
#include "gateway/MqttMailbox.h"
#include "gateway/MqttOrder.h"

namespace orlenta::gateway {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The broker drops a client silent for one and a half times this; a ping goes out
// before. Short enough that a half-open connection is noticed within a minute.
constexpr int kKeepAliveS = 30;
// How often a TCP connection being made is looked at for a Finish meanwhile.
constexpr milliseconds kConnectingLook{100};
// What a session made before this one is given to end: its clean end and a margin.
constexpr milliseconds kEarlierSessions{2500};
// libmosquitto's loop would connect again by itself after a lost connection unless told
// the session is over, which its callback does at once; should that ever be late, its
// own attempt is this far off.
constexpr unsigned kLibraryRetryS = 3600;
// What a round trip after a QoS 0 message unsubscribes from: no client subscribes to
// it, the broker only acknowledges.
constexpr const char* kRoundTripTopic = "orlenta-gateway/round-trip";
// MQTT 5 lets a broker say how many QoS 1 messages it takes in flight; without it, any.
constexpr int kNoReceiveMaximum = 65535;

std::once_flag library;

// libmosquitto's words end in a full stop; a log line goes on after them.
std::string Words(const char* text) {
  std::string words(text ? text : "");
  if (words.ends_with('.')) words.pop_back();
  return words;
}

// libmosquitto's error, with errno's words where it means errno; errno is taken at once.
std::string ErrorWords(int rc, int errno_now) {
  return Words(rc == MOSQ_ERR_ERRNO ? std::strerror(errno_now) : mosquitto_strerror(rc));
}

// A refusal in the words of MQTT 3.1.1's CONNACK codes, MQTT 5's reason codes included
// where 3.1.1 has one for them: the log says the same whichever protocol the broker took.
std::string RefusalWords(int rc) {
  int v311 = rc >= CONNACK_REFUSED_PROTOCOL_VERSION && rc <= CONNACK_REFUSED_NOT_AUTHORIZED ? rc : -1;
  switch (rc) {
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION:
      v311 = CONNACK_REFUSED_PROTOCOL_VERSION;
      break;
    case MQTT_RC_CLIENTID_NOT_VALID:
      v311 = CONNACK_REFUSED_IDENTIFIER_REJECTED;
      break;
    case MQTT_RC_SERVER_UNAVAILABLE:
      v311 = CONNACK_REFUSED_SERVER_UNAVAILABLE;
      break;
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
      v311 = CONNACK_REFUSED_BAD_USERNAME_PASSWORD;
      break;
    case MQTT_RC_NOT_AUTHORIZED:
      v311 = CONNACK_REFUSED_NOT_AUTHORIZED;
      break;
    default:
      break;
  }
  return Words(v311 >= 0 ? mosquitto_connack_string(v311) : mosquitto_reason_string(rc));
}

// How libmosquitto said a connection ended: an error of its own, or the reason code of
// the broker's DISCONNECT under MQTT 5 (those start at 0x80, past every error).
std::string EndWords(int rc, int errno_now) {
  return rc >= 0x80 ? Words(mosquitto_reason_string(rc)) : ErrorWords(rc, errno_now);
}

// An encrypted key is refused, never asked for on a terminal nobody watches.
int NoPassphrase(char*, int, int, void*) { return 0; }

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

}  // namespace

TMqttConnection::TMqttConnection(TMqttSession session, std::shared_ptr<TMqttMailbox> mailbox, TLog log)
    : session_(std::move(session)), mailbox_(std::move(mailbox)), log_(std::move(log)) {}

TMqttConnection::~TMqttConnection() {
  // Joined or let go by Finish; a thread left joinable here would end the process.
  if (thread_.joinable()) thread_.detach();
  if (first_) mosquitto_destroy(first_);
}

bool TMqttConnection::Open(std::string& error) {
  if (session_.Password && session_.Username.empty()) {
    error = "a password_file needs a username: MQTT sends no password without a user name";
    return false;
  }
  first_ = Make(error);
  if (!first_) return false;
  order_ = TMqttOrder::Shared();
  place_ = order_->Join();
  return true;
}

mosquitto* TMqttConnection::Make(std::string& error) {
  std::call_once(library, [] { mosquitto_lib_init(); });
  mosquitto* mosq = mosquitto_new(session_.ClientId.c_str(), true, this);
  if (!mosq) {
    error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
    return nullptr;
  }
  const auto fail = [&](std::string why) {
    error = std::move(why);
    mosquitto_destroy(mosq);
    return nullptr;
  };
  mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, mqtt5_ ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
  // No limit of the library's own on QoS 1 messages in flight (it would hold back those
  // beyond 20): the broker's, under MQTT 5, is kept by Publish.
  mosquitto_max_inflight_messages_set(mosq, 0);
  mosquitto_reconnect_delay_set(mosq, kLibraryRetryS, kLibraryRetryS, false);
  mosquitto_connect_v5_callback_set(mosq, &TMqttConnection::OnConnect);
  mosquitto_disconnect_v5_callback_set(mosq, &TMqttConnection::OnDisconnect);
  mosquitto_publish_v5_callback_set(mosq, &TMqttConnection::OnPublish);
  mosquitto_unsubscribe_v5_callback_set(mosq, &TMqttConnection::OnUnsubscribe);
  mosquitto_message_v5_callback_set(mosq, &TMqttConnection::OnMessage);
  mosquitto_log_callback_set(mosq, &TMqttConnection::OnLog);

  if (!session_.Username.empty() &&
      mosquitto_username_pw_set(mosq, session_.Username.c_str(),
                                session_.Password ? session_.Password->c_str() : nullptr) != MOSQ_ERR_SUCCESS)
    return fail("the username or password is not one MQTT can carry");
  if (session_.Tls) {
    const bool system_authorities = session_.CaFile.empty();
    if (system_authorities) mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    // libmosquitto takes a client certificate only along with authorities of its own:
    // the system's folder of them stands in when no ca_file is named.
    if (!system_authorities || !session_.CertFile.empty()) {
      const bool client = !session_.CertFile.empty();
      const int rc = mosquitto_tls_set(mosq, system_authorities ? nullptr : session_.CaFile.c_str(),
                                       system_authorities ? X509_get_default_cert_dir() : nullptr,
                                       client ? session_.CertFile.c_str() : nullptr,
                                       client ? session_.KeyFile.c_str() : nullptr, &NoPassphrase);
      if (rc != MOSQ_ERR_SUCCESS) {
        std::string which;
        for (const auto& [key, path] :
             {std::pair{"ca_file", &session_.CaFile}, std::pair{"cert_file", &session_.CertFile},
              std::pair{"key_file", &session_.KeyFile}})
          if (!path->empty() && !Readable(*path)) which = std::string("the ") + key + " " + *path;
        return fail((which.empty() ? std::string("TLS") : which) + " cannot be used: " + Words(mosquitto_strerror(rc)));
      }
    }
  }
  // Set before connecting: a broker takes the will with the connection.
  const int will = mosquitto_will_set(mosq, session_.WillTopic.c_str(), static_cast<int>(session_.WillPayload.size()),
                                      session_.WillPayload.data(), 1, true);
  if (will != MOSQ_ERR_SUCCESS) return fail("the last will cannot be set: " + Words(mosquitto_strerror(will)));
  return mosq;
}

void TMqttConnection::Connect() {
  if (!first_ || thread_.joinable()) return;
  thread_ = std::thread([self = shared_from_this()] { self->Run(); });
}

bool TMqttConnection::Finishing() const { return finish_by_.has_value(); }

TTlsFiles TMqttConnection::Files() const { return {session_.Host, session_.CaFile, session_.CertFile}; }

std::string TMqttConnection::Where() const { return session_.Host + ":" + std::to_string(session_.Port); }

void TMqttConnection::Run() {
  order_->WaitForEarlier(place_, kEarlierSessions);
  mosquitto* mosq = std::exchange(first_, nullptr);
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (Finishing()) break;
    }
    TEnd end = TEnd::Later;
    std::string error;
    if (!mosq) mosq = Make(error);
    if (mosq) {
      end = Attempt(mosq);
      mosquitto_destroy(mosq);
      mosq = nullptr;
    } else {
      Told(error, TFault::Fault);
    }
    if (end == TEnd::Finished) break;
    if (end == TEnd::Again) continue;
    WaitForNext();
  }
  if (mosq) mosquitto_destroy(mosq);
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  // The disconnect is out: a session made after this one may connect.
  order_->Ended(place_);
}

void TMqttConnection::WaitForNext() {
  std::unique_lock lock(mutex_);
  // Told under the mutex with the phase, so that whoever sees the session waiting sees
  // the end in the mailbox or taken; go_ cleared before, so that no go is lost.
  go_ = false;
  phase_ = TPhase::Waiting;
  TMqttEvent end = TMqttEvent::Of(lost_ ? TMqttEvent::TKind::Lost : TMqttEvent::TKind::Failed);
  end.TakenOver = lost_.value_or(false);
  lost_.reset();
  mailbox_->Post(std::move(end));
  changed_.wait(lock, [&] { return go_ || Finishing(); });
  phase_ = TPhase::UnderWay;
}

TMqttConnection::TEnd TMqttConnection::Attempt(mosquitto* mosq) {
  {
    const std::lock_guard lock(mutex_);
    connack_.reset();
    over_.reset();
    over_errno_ = 0;
    tls_ = {};
    given_up_ = false;
    TMqttEvent attempting = TMqttEvent::Of(TMqttEvent::TKind::Attempting);
    attempting.Attempt = ++attempt_;
    mailbox_->Post(std::move(attempting));
  }
  // The name looked up and TLS set up here, on the session's thread.
  const int rc = mosquitto_connect_async(mosq, session_.Host.c_str(), session_.Port, kKeepAliveS);
  const int errno_now = errno;
  if (rc != MOSQ_ERR_SUCCESS) {
    std::string tls;
    {
      const std::lock_guard lock(mutex_);
      if (session_.Tls) tls = TlsCause(tls_, Files());
    }
    if (tls.empty())
      Told(ErrorWords(rc, errno_now), TFault::Outage);
    else
      Told(tls, TFault::Fault);
    return TEnd::Later;
  }
  if (std::string why; !Reached(mosq, why)) {
    {
      const std::lock_guard lock(mutex_);
      if (Finishing()) return TEnd::Finished;
    }
    // A refused connection whose error the TLS handshake took: errno still tells it.
    if (why.empty()) why = errno_now == ECONNREFUSED ? std::strerror(errno_now) : "the connection was closed";
    Told(why, TFault::Outage);
    return TEnd::Later;
  }
  {
    const std::lock_guard lock(mutex_);
    live_ = mosq;
  }
  const int started = mosquitto_loop_start(mosq);
  const int started_errno = errno;
  std::unique_lock lock(mutex_);
  if (started != MOSQ_ERR_SUCCESS) {
    live_ = nullptr;
    lock.unlock();
    Told("libmosquitto's thread cannot start: " + ErrorWords(started, started_errno), TFault::Outage);
    return TEnd::Later;
  }
  phase_ = TPhase::Answering;
  changed_.wait(lock, [&] { return connack_ || over_ || tls_.Failed || given_up_ || Finishing(); });
  phase_ = TPhase::UnderWay;
  return connack_ == MOSQ_ERR_SUCCESS ? Serve(mosq, lock) : Unanswered(mosq, lock);
}

TMqttConnection::TEnd TMqttConnection::Serve(mosquitto* mosq, std::unique_lock<std::mutex>& lock) {
  mqtt5_taken_ = mqtt5_taken_ || mqtt5_;
  failure_told_ = false;
  refusal_told_.clear();
  lock.unlock();
  log_(TLevel::Info, "mqtt: broker connected at " + Where() + (mqtt5_ ? " (MQTT 5)" : " (MQTT 3.1.1)"));
  lock.lock();
  // A loss noticed meanwhile leaves the phase under way (OnDisconnect).
  if (!over_) phase_ = TPhase::Serving;
  changed_.wait(lock, [&] { return over_ || Finishing(); });
  if (!over_) {
    EndCleanly(mosq, lock);
    Stop(mosq, lock);
    return TEnd::Finished;
  }
  const int how = *over_;
  const std::string reason = EndWords(how, over_errno_);
  lost_ = how == MQTT_RC_SESSION_TAKEN_OVER;
  Stop(mosq, lock);
  lock.unlock();
  failure_told_ = true;
  // Whether another gateway of our name seems to be behind it is the gateway's thread's
  // to judge and tell, after this line, when it takes the loss (TMqttLink).
  log_(TLevel::Warning, "mqtt: broker lost: " + reason + "; trying again with a growing delay");
  return TEnd::Later;
}

TMqttConnection::TEnd TMqttConnection::Unanswered(mosquitto* mosq, std::unique_lock<std::mutex>& lock) {
  const bool finishing = Finishing();
  const std::optional<int> connack = connack_;
  const std::optional<int> over = over_;
  const int over_errno = over_errno_;
  const std::string tls = session_.Tls ? TlsCause(tls_, Files()) : std::string();
  Stop(mosq, lock);
  if (finishing) return TEnd::Finished;
  // A broker of MQTT 3.1.1 alone refuses MQTT 5's CONNECT, or drops the connection
  // without a word; one that took MQTT 5 before is not given up on.
  const bool refused_5 =
      connack && (*connack == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || *connack == CONNACK_REFUSED_PROTOCOL_VERSION);
  const bool dropped = !connack && tls.empty() && over == MOSQ_ERR_CONN_LOST;
  if (mqtt5_ && !mqtt5_taken_ && (refused_5 || dropped)) {
    mqtt5_ = false;
    lock.unlock();
    log_(TLevel::Warning, "mqtt: the broker at " + Where() + " does not take MQTT 5 (" +
                             (refused_5 ? RefusalWords(*connack) : EndWords(*over, over_errno)) +
                             "); using MQTT 3.1.1");
    return TEnd::Again;
  }
  lock.unlock();
  if (connack)
    Told(RefusalWords(*connack), TFault::Refusal);
  else if (!tls.empty())
    Told(tls, TFault::Fault);
  else
    Told(over ? EndWords(*over, over_errno) : "no answer to the connection", TFault::Outage);
  return TEnd::Later;
}

bool TMqttConnection::Reached(mosquitto* mosq, std::string& why) {
  const int socket = mosquitto_socket(mosq);
  if (socket < 0) {
    why = "no connection";
    return false;
  }
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (Finishing()) return false;
      if (given_up_) {
        why = "no answer to the connection";
        return false;
      }
    }
    pollfd wait{socket, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(kConnectingLook.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (ready == 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
      why = std::strerror(error);
      return false;
    }
    // Refused or reset, its error already taken by a write: left to the caller to word.
    return (wait.revents & (POLLHUP | POLLERR)) == 0;
  }
}

void TMqttConnection::EndCleanly(mosquitto* mosq, std::unique_lock<std::mutex>& lock) {
  const auto by = *finish_by_;
  // Acknowledged first, so that nothing held back is lost with the disconnect.
  changed_.wait_until(lock, by, [&] { return over_ || (unacked_.empty() && held_.empty()); });
  // Nothing more goes in after the disconnect.
  live_ = nullptr;
  connected_ = false;
  lock.unlock();
  mosquitto_disconnect(mosq);
  lock.lock();
  changed_.wait_until(lock, by, [&] { return over_.has_value(); });
}

void TMqttConnection::Stop(mosquitto* mosq, std::unique_lock<std::mutex>& lock) {
  live_ = nullptr;
  connected_ = false;
  unacked_.clear();
  trips_.clear();
  held_.clear();
  lock.unlock();
  // Disconnected, libmosquitto's loop ends instead of connecting again by itself; a
  // connection still open is closed with the DISCONNECT it sends.
  mosquitto_disconnect(mosq);
  mosquitto_loop_stop(mosq, false);
  lock.lock();
}

void TMqttConnection::Told(const std::string& reason, TFault fault) {
  // A refusal or a TLS fault is worth a line whenever it changes: the broker or the
  // files must be mended. Anything else once per outage.
  if (fault != TFault::Outage) {
    if (reason == refusal_told_) return;
    refusal_told_ = reason;
  } else if (failure_told_) {
    return;
  }
  failure_told_ = true;
  if (fault == TFault::Refusal)
    log_(TLevel::Error, "mqtt: the broker at " + Where() + " refused the connection: " + reason);
  else
    log_(fault == TFault::Fault ? TLevel::Error : TLevel::Warning,
        "mqtt: broker at " + Where() + " not reachable: " + reason + "; trying again with a growing delay");
}

bool TMqttConnection::Send(mosquitto* mosq, const TOut& out) {
  if (out.Subscribe)
    return mosquitto_subscribe_v5(mosq, nullptr, out.Topic.c_str(), out.Qos, 0, nullptr) == MOSQ_ERR_SUCCESS;
  int mid = 0;
  // Thread-safe with libmosquitto's own thread: with mosquitto_loop_start running,
  // libmosquitto 2.0 only queues the packet under its own mutexes and wakes its loop
  // through a socket pair; it never writes on the caller's thread nor waits for the
  // broker. The mutexes it takes are never held while it calls a callback.
  const int rc = mosquitto_publish_v5(mosq, &mid, out.Topic.c_str(), static_cast<int>(out.Payload.size()),
                                      out.Payload.data(), out.Qos, out.Retain, nullptr);
  if (rc == MOSQ_ERR_SUCCESS) ++sent_;
  if (rc == MOSQ_ERR_SUCCESS && out.Qos > 0) unacked_.insert(mid);
  if (rc == MOSQ_ERR_SUCCESS && out.Qos == 0 && session_.RoundTrips) {
    int trip = 0;
    if (mosquitto_unsubscribe_v5(mosq, &trip, kRoundTripTopic, nullptr) == MOSQ_ERR_SUCCESS) trips_.insert(trip);
  }
  return rc == MOSQ_ERR_SUCCESS;
}

void TMqttConnection::SendHeld(mosquitto* mosq) {
  while (!held_.empty() && (held_.front().Qos == 0 || static_cast<int>(unacked_.size()) < receive_max_)) {
    Send(mosq, held_.front());
    held_.pop_front();
  }
}

bool TMqttConnection::Publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
  const std::lock_guard lock(mutex_);
  if (!live_ || !connected_) return false;
  TOut out{topic, std::string(payload), qos, retain, false};
  if (!held_.empty() || (qos > 0 && static_cast<int>(unacked_.size()) >= receive_max_)) {
    held_.push_back(std::move(out));
    return true;
  }
  return Send(live_, out);
}

void TMqttConnection::Subscribe(const std::string& topic, int qos) {
  const std::lock_guard lock(mutex_);
  if (!live_ || !connected_) return;
  TOut out{topic, {}, qos, false, true};
  if (!held_.empty())
    held_.push_back(std::move(out));
  else
    Send(live_, out);
}

void TMqttConnection::Go() {
  {
    const std::lock_guard lock(mutex_);
    go_ = true;
    // Under way from now, before this thread's loop of the clock looks again.
    if (phase_ == TPhase::Waiting) phase_ = TPhase::UnderWay;
  }
  changed_.notify_all();
}

void TMqttConnection::GiveUp(std::uint64_t attempt) {
  {
    const std::lock_guard lock(mutex_);
    if (attempt != attempt_) return;
    given_up_ = true;
    if (phase_ == TPhase::Answering) phase_ = TPhase::UnderWay;
  }
  changed_.notify_all();
}

bool TMqttConnection::UnderWay() const {
  const std::lock_guard lock(mutex_);
  return phase_ == TPhase::UnderWay && !ended_;
}

std::uint64_t TMqttConnection::Sent() const {
  const std::lock_guard lock(mutex_);
  return sent_;
}

bool TMqttConnection::Owed() const {
  const std::lock_guard lock(mutex_);
  return phase_ == TPhase::Answering ||
         (phase_ == TPhase::Serving && (!unacked_.empty() || !held_.empty() || !trips_.empty()));
}

bool TMqttConnection::Finish(milliseconds timeout, std::optional<milliseconds> wait) {
  if (!thread_.joinable()) return true;
  // Before the session's thread may end: a later session waits for this one from now.
  order_->Ending(place_);
  {
    const std::lock_guard lock(mutex_);
    if (!finish_by_) finish_by_ = Clock::now() + timeout;
  }
  changed_.notify_all();
  bool ended = false;
  if (wait) {
    std::unique_lock lock(mutex_);
    ended = changed_.wait_for(lock, *wait, [&] { return ended_; });
  }
  if (ended)
    thread_.join();
  else
    thread_.detach();
  return ended || !wait;
}

void TMqttConnection::OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property* properties) {
  auto* c = static_cast<TMqttConnection*>(self);
  {
    const std::lock_guard lock(c->mutex_);
    c->connack_ = rc;
    // The session's thread has the answer to take on.
    if (c->phase_ == TPhase::Answering) c->phase_ = TPhase::UnderWay;
    if (rc == MOSQ_ERR_SUCCESS) {
      std::uint16_t most = 0;
      c->receive_max_ = mosquitto_property_read_int16(properties, MQTT_PROP_RECEIVE_MAXIMUM, &most, false) && most > 0
                            ? most
                            : kNoReceiveMaximum;
      c->connected_ = true;
    }
  }
  c->changed_.notify_all();
  if (rc == MOSQ_ERR_SUCCESS) c->mailbox_->Post(TMqttEvent::Of(TMqttEvent::TKind::Connected));
}

void TMqttConnection::OnDisconnect(mosquitto* mosq, void* self, int rc, const mosquitto_property*) {
  const int errno_now = errno;
  auto* c = static_cast<TMqttConnection*>(self);
  // The session is over for libmosquitto too: its loop ends instead of connecting
  // again by itself (its socket is closed already, so nothing is sent).
  mosquitto_disconnect(mosq);
  bool was_connected = false;
  {
    const std::lock_guard lock(c->mutex_);
    c->over_ = rc;
    c->over_errno_ = errno_now;
    if (c->phase_ == TPhase::Answering || c->phase_ == TPhase::Serving) c->phase_ = TPhase::UnderWay;
    was_connected = std::exchange(c->connected_, false);
    c->unacked_.clear();
    c->trips_.clear();
    c->held_.clear();
  }
  c->changed_.notify_all();
  if (was_connected) c->mailbox_->Post(TMqttEvent::Of(TMqttEvent::TKind::Disconnected));
}

void TMqttConnection::OnPublish(mosquitto* mosq, void* self, int mid, int, const mosquitto_property*) {
  auto* c = static_cast<TMqttConnection*>(self);
  {
    const std::lock_guard lock(c->mutex_);
    if (c->unacked_.erase(mid) == 0) return;
    if (c->connected_) c->SendHeld(mosq);
    if (!c->unacked_.empty() || !c->held_.empty()) return;
  }
  c->changed_.notify_all();
}

void TMqttConnection::OnUnsubscribe(mosquitto*, void* self, int mid, const mosquitto_property*) {
  auto* c = static_cast<TMqttConnection*>(self);
  const std::lock_guard lock(c->mutex_);
  c->trips_.erase(mid);
}

void TMqttConnection::OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*) {
  auto* c = static_cast<TMqttConnection*>(self);
  c->mailbox_->Post({TMqttEvent::TKind::Message, message->topic,
                     QByteArray(static_cast<const char*>(message->payload), message->payloadlen)});
}

void TMqttConnection::OnLog(mosquitto* mosq, void* self, int level, const char* text) {
  // Errors only: libmosquitto logs at other levels from inside a publish, where the
  // gateway's thread holds mutex_; it logs errors only on its own thread and the
  // session's, which do not.
  if (level != MOSQ_LOG_ERR) return;
  auto* c = static_cast<TMqttConnection*>(self);
  {
    const std::lock_guard lock(c->mutex_);
    c->tls_.Take(mosq, text);
    if (c->tls_.Failed && c->phase_ == TPhase::Answering) c->phase_ = TPhase::UnderWay;
  }
  c->changed_.notify_all();
}

}  // namespace orlenta::gateway
