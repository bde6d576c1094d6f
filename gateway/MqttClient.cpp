#include "gateway/MqttClient.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/socket.h>

#include <QDeadlineTimer>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "gateway/Log.h"
#include "gateway/RetryDelay.h"

namespace orlenta::gateway {

namespace {

using Clock = std::chrono::steady_clock;

// The broker drops a client silent for one and a half times this; a ping goes out
// before. Short enough that a half-open connection is noticed within a minute.
constexpr int kKeepAliveS = 30;
constexpr std::chrono::milliseconds kMiscPeriod{1000};
// A broker that takes the connection but does not answer it is given up after this.
constexpr std::chrono::milliseconds kConnackTimeout{10'000};
// A clean end is given this long when the owner of a link did not say.
constexpr std::chrono::milliseconds kCloseDefault{2000};

// A session that ends on its own thread is given its time to end and this much more
// before the way out goes on without it, or before a new session stops waiting for it.
constexpr std::chrono::milliseconds kEndMargin{500};

// Sessions of this process still ending: a new one connects once they have.
class TEnding {
 public:
  void Begin() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void End() {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    ended_.notify_all();
  }
  void WaitNone(std::chrono::milliseconds at_most) {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, at_most, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int count_ = 0;
};

// Never destroyed: a session left running on the way out may still end after main().
TEnding& Ending() {
  static auto* ending = new TEnding;
  return *ending;
}

// libmosquitto's words end in a full stop; a log line goes on after them.
std::string Words(const char* text) {
  std::string words(text);
  if (words.ends_with('.')) words.pop_back();
  return words;
}

// libmosquitto's error, with errno's words where it means errno; errno is taken at once.
std::string ErrorWords(int rc, int errno_now) {
  return Words(rc == MOSQ_ERR_ERRNO ? std::strerror(errno_now) : mosquitto_strerror(rc));
}

}  // namespace

TMqttClient::TMqttClient(QObject* parent) : QObject(parent), random_(std::random_device{}()) {
  misc_.setInterval(kMiscPeriod);
  connect(&misc_, &QTimer::timeout, this, &TMqttClient::Misc);
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &TMqttClient::Attempt);
  connack_wait_.setSingleShot(true);
  connack_wait_.setInterval(kConnackTimeout);
  connect(&connack_wait_, &QTimer::timeout, this, [this] {
    reason_ = "no answer to the connection";
    dead_ = true;
    Settle();
  });
}

TMqttClient::~TMqttClient() {
  Unwatch();
  if (mosq_) mosquitto_destroy(mosq_);
}

bool TMqttClient::Open(const TMqttSession& session, std::string& error) {
  static std::once_flag library;
  std::call_once(library, [] { mosquitto_lib_init(); });
  session_ = session;
  mosq_ = mosquitto_new(session.ClientId.c_str(), true, this);
  if (!mosq_) {
    error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
    return false;
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // The library would hold back QoS 1 messages beyond 20 in flight; at a reconnect every
  // meter's availability and discovery go out at once, and on the way out they must
  // all be on the wire before the disconnect.
  mosquitto_max_inflight_messages_set(mosq_, 0);
  mosquitto_connect_callback_set(mosq_, &TMqttClient::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &TMqttClient::OnDisconnect);
  mosquitto_publish_callback_set(mosq_, &TMqttClient::OnPublish);
  mosquitto_message_callback_set(mosq_, &TMqttClient::OnMessage);

  if (session.Password && session.Username.empty()) {
    error = "a password_file needs a username: MQTT sends no password without a user name";
    return false;
  }
  if (!session.Username.empty() &&
      mosquitto_username_pw_set(mosq_, session.Username.c_str(),
                                session.Password ? session.Password->c_str() : nullptr) != MOSQ_ERR_SUCCESS) {
    error = "the username or password is not one MQTT can carry";
    return false;
  }
  if (session.Tls) {
    const int rc = session.CaFile.empty()
                       ? mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                       : mosquitto_tls_set(mosq_, session.CaFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = session.CaFile.empty()
                  ? "TLS cannot be set up: " + Words(mosquitto_strerror(rc))
                  : "the ca_file " + session.CaFile + " cannot be used: " + Words(mosquitto_strerror(rc));
      return false;
    }
  }
  // Set before connecting: a broker takes the will with the connection.
  const int will = mosquitto_will_set(mosq_, session.WillTopic.c_str(), static_cast<int>(session.WillPayload.size()),
                                      session.WillPayload.data(), 1, true);
  if (will != MOSQ_ERR_SUCCESS) {
    error = "the last will cannot be set: " + Words(mosquitto_strerror(will));
    return false;
  }
  return true;
}

void TMqttClient::Connect() {
  if (mosq_ && !closing_) Attempt();
}

std::string TMqttClient::Where() const { return session_.Host + ":" + std::to_string(session_.Port); }

void TMqttClient::Attempt() {
  if (closing_) return;
  Unwatch();
  dead_ = false;
  const int rc = attempted_ ? mosquitto_reconnect_async(mosq_)
                            : mosquitto_connect_async(mosq_, session_.Host.c_str(), session_.Port, kKeepAliveS);
  const int errno_now = errno;
  attempted_ = true;
  if (rc != MOSQ_ERR_SUCCESS)
    reason_ = ErrorWords(rc, errno_now);
  else
    connack_wait_.start();
  Settle();
}

void TMqttClient::Follow() {
  const int socket = mosq_ ? mosquitto_socket(mosq_) : -1;
  if (socket != socket_) {
    Unwatch();
    // While waiting to try again, a socket the library still holds is a dead one.
    if (socket >= 0 && !retry_.isActive()) Watch(socket);
  }
  if (writer_) writer_->setEnabled(mosquitto_want_write(mosq_));
}

void TMqttClient::Settle() {
  Follow();
  if (connack_) {
    const int rc = *connack_;
    connack_.reset();
    connack_wait_.stop();
    if (rc == 0) {
      connected_ = true;
      failures_ = 0;
      failure_told_ = false;
      refusal_told_.clear();
      unacked_.clear();
      misc_.start();
      Log(TLevel::Info, "mqtt: broker connected at " + Where());
      emit ConnectedChanged(true);
    } else {
      // Wrong credentials and the like: worth a line each time the broker's reason changes.
      const std::string refusal = Words(mosquitto_connack_string(rc));
      if (refusal != refusal_told_)
        Log(TLevel::Error, "mqtt: the broker at " + Where() + " refused the connection: " + refusal);
      refusal_told_ = refusal;
      failure_told_ = true;
      reason_ = refusal;
    }
  }
  for (auto arrived = std::exchange(arrived_, {}); auto& [topic, payload] : arrived)
    emit MessageArrived(topic, payload);
  if (mosq_ && (dead_ || mosquitto_socket(mosq_) < 0) && !closing_ && !retry_.isActive()) Failed();
}

void TMqttClient::Failed() {
  // A socket the library still holds is closed by the next attempt.
  Unwatch();
  dead_ = false;
  misc_.stop();
  connack_wait_.stop();
  unacked_.clear();
  const std::string reason = reason_.empty() ? std::string("no connection") : reason_;
  reason_.clear();
  ++failures_;
  if (!closing_) {
    std::uniform_real_distribution<double> spread(0.0, 1.0);
    retry_.start(RetryDelay(failures_, spread(random_)));
  }
  if (connected_) {
    connected_ = false;
    failure_told_ = true;
    Log(TLevel::Warning, "mqtt: broker lost: " + reason + "; trying again with a growing delay");
    emit ConnectedChanged(false);
  } else if (!failure_told_) {
    failure_told_ = true;
    Log(TLevel::Warning,
        "mqtt: broker at " + Where() + " not reachable: " + reason + "; trying again with a growing delay");
  }
}

void TMqttClient::Watch(int socket) {
  socket_ = socket;
  reader_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
  connect(reader_, &QSocketNotifier::activated, this, &TMqttClient::Read);
  writer_ = new QSocketNotifier(socket, QSocketNotifier::Write, this);
  connect(writer_, &QSocketNotifier::activated, this, &TMqttClient::Write);
}

void TMqttClient::Unwatch() {
  for (QSocketNotifier** notifier : {&reader_, &writer_}) {
    if (!*notifier) continue;
    (*notifier)->setEnabled(false);
    (*notifier)->deleteLater();
    *notifier = nullptr;
  }
  socket_ = -1;
}

void TMqttClient::Read() {
  const int rc = mosquitto_loop_read(mosq_, 1);
  const int errno_now = errno;
  if (rc != MOSQ_ERR_SUCCESS && reason_.empty()) reason_ = ErrorWords(rc, errno_now);
  // libmosquitto 2.0 misses a TLS connection refused while it was being made: it keeps
  // the socket, reports success and is woken for its end of file again and again. An end
  // with nothing left to read is a lost connection, whatever the library says.
  const int socket = mosquitto_socket(mosq_);
  char next = 0;
  if (rc == MOSQ_ERR_SUCCESS && socket >= 0) {
    const ssize_t peeked = ::recv(socket, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      if (reason_.empty()) reason_ = peeked == 0 ? "the connection was closed" : std::strerror(errno);
      dead_ = true;
    }
  }
  Settle();
}

void TMqttClient::Write() {
  const int rc = mosquitto_loop_write(mosq_, 1);
  const int errno_now = errno;
  if (rc != MOSQ_ERR_SUCCESS && reason_.empty()) reason_ = ErrorWords(rc, errno_now);
  Settle();
}

void TMqttClient::Misc() {
  mosquitto_loop_misc(mosq_);
  Settle();
}

bool TMqttClient::Publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
  if (!connected_ || closing_) return false;
  int mid = 0;
  const int rc =
      mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retain);
  if (rc == MOSQ_ERR_SUCCESS && qos > 0) unacked_.insert(mid);
  AfterCall();
  return rc == MOSQ_ERR_SUCCESS;
}

void TMqttClient::Subscribe(const std::string& topic, int qos) {
  if (!connected_ || closing_) return;
  mosquitto_subscribe(mosq_, nullptr, topic.c_str(), qos);
  AfterCall();
}

void TMqttClient::AfterCall() {
  Follow();
  // A write that lost the connection is acted on from the event loop, not inside the
  // caller's round of publishing.
  if (mosquitto_socket(mosq_) < 0) QMetaObject::invokeMethod(this, &TMqttClient::Settle, Qt::QueuedConnection);
}

void TMqttClient::Close(std::chrono::milliseconds timeout) {
  if (!mosq_ || closing_) return;
  closing_ = true;
  retry_.stop();
  misc_.stop();
  Unwatch();
  if (!connected_) return;
  const auto deadline = Clock::now() + timeout;
  // Acknowledged first, so that nothing the library still holds back is lost with the
  // disconnect; then the disconnect itself goes out and the socket closes.
  bool disconnecting = false;
  while (mosquitto_socket(mosq_) >= 0 && Clock::now() < deadline) {
    if (!disconnecting && unacked_.empty()) {
      mosquitto_disconnect(mosq_);
      disconnecting = true;
      continue;
    }
    const int socket = mosquitto_socket(mosq_);
    pollfd wait{socket, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (::poll(&wait, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) continue;
    if (wait.revents & POLLOUT) mosquitto_loop_write(mosq_, 1);
    if (mosquitto_socket(mosq_) >= 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR))) mosquitto_loop_read(mosq_, 1);
  }
  connected_ = false;
}

struct TMqttLink::TItem {
  std::string Topic;
  std::string Payload;
  int Qos = 0;
  bool Retain = false;
  bool Subscribe = false;  // a subscription to Topic, not a message
};

// What the two threads hand each other, under its mutex. The client's thread holds it
// while it wakes the link, so that the link can leave without waiting for that thread.
struct TMqttLink::TShared {
  std::mutex Mutex;
  // To the client's thread.
  bool ConnectAsked = false;
  std::vector<TItem> Out;
  std::optional<std::chrono::milliseconds> FinishWithin;
  // To the link's thread; nothing once the link has gone.
  struct TTold {
    std::optional<bool> Connected;
    std::string Topic;
    QByteArray Payload;
  };
  std::vector<TTold> In;
  TMqttWake* ToLink = nullptr;
  bool Ended = false;  // the client is gone; a wake still on its way finds nothing to do
  // The wake's connection to what serves the client, cut on the client's thread as it
  // ends, before its last look under the mutex: the link's wake may be gone afterwards.
  QMetaObject::Connection Served;

  void Tell(TTold told) {
    std::lock_guard lock(Mutex);
    if (!ToLink) return;
    In.push_back(std::move(told));
    // One wake for what piles up before the link's thread gets round to it.
    if (In.size() == 1) emit ToLink->Arrived();
  }

  // On the client's thread.
  void Serve(TMqttClient* client) {
    bool connect = false;
    std::vector<TItem> items;
    std::optional<std::chrono::milliseconds> finish;
    {
      std::lock_guard lock(Mutex);
      if (Ended) return;
      connect = std::exchange(ConnectAsked, false);
      items.swap(Out);
      finish = FinishWithin;
      Ended = finish.has_value();
    }
    if (connect) {
      Ending().WaitNone(kCloseDefault + kEndMargin);
      client->Connect();
    }
    for (TItem& item : items) {
      if (item.Subscribe)
        client->Subscribe(item.Topic, item.Qos);
      else
        client->Publish(item.Topic, item.Payload, item.Qos, item.Retain);
    }
    if (!finish) return;
    client->Close(*finish);
    delete client;
    Ending().End();
    // What serves the client is deleted on this thread after it has ended, and would look
    // at the link's wake as it lets go of the connection; cut now, while the link waits,
    // and the last look taken under the mutex, so that the wait on the link's side is
    // ordered after it (QThread's wait is no join the thread sanitizer sees).
    {
      std::lock_guard lock(Mutex);
      QObject::disconnect(Served);
    }
    QThread::currentThread()->quit();
  }
};

TMqttLink::TMqttLink(QObject* parent) : QObject(parent), shared_(std::make_shared<TShared>()) {
  connect(&to_link_, &TMqttWake::Arrived, this, &TMqttLink::Take, Qt::QueuedConnection);
}

TMqttLink::~TMqttLink() { Finish(kCloseDefault); }

bool TMqttLink::Open(const TMqttSession& session, std::string& error) {
  if (client_) return true;
  auto client = std::make_unique<TMqttClient>();
  if (!client->Open(session, error)) return false;
  client_ = client.release();
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->ToLink = &to_link_;
  }
  // Direct: the client tells these on its own thread.
  connect(client_, &TMqttClient::ConnectedChanged, client_,
          [shared = shared_](bool connected) { shared->Tell({connected, {}, {}}); });
  connect(client_, &TMqttClient::MessageArrived, client_,
          [shared = shared_](const std::string& topic, const QByteArray& payload) {
            shared->Tell({std::nullopt, topic, payload});
          });
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("mqtt"));
  // The thread object is this thread's: let go from here once the thread has ended.
  connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
  // What serves the client on its thread, apart from it, for the client is deleted there.
  auto* server = new QObject;
  connect(thread_, &QThread::finished, server, &QObject::deleteLater);
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->Served = connect(
        &to_client_, &TMqttWake::Arrived, server, [client = client_, shared = shared_] { shared->Serve(client); },
        Qt::QueuedConnection);
  }
  server->moveToThread(thread_);
  client_->moveToThread(thread_);
  thread_->start();
  return true;
}

void TMqttLink::Connect() {
  if (!client_) return;
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->ConnectAsked = true;
  }
  emit to_client_.Arrived();
}

void TMqttLink::Publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
  Queue({topic, std::string(payload), qos, retain, false});
}

void TMqttLink::Subscribe(const std::string& topic, int qos) { Queue({topic, {}, qos, false, true}); }

void TMqttLink::Queue(TItem item) {
  if (!client_) return;
  bool first = false;
  {
    std::lock_guard lock(shared_->Mutex);
    first = shared_->Out.empty();
    shared_->Out.push_back(std::move(item));
  }
  // One wake for what piles up before the client's thread gets round to it.
  if (first) emit to_client_.Arrived();
}

void TMqttLink::Take() {
  std::vector<TShared::TTold> told;
  {
    std::lock_guard lock(shared_->Mutex);
    told.swap(shared_->In);
  }
  for (TShared::TTold& t : told) {
    if (!client_) return;  // finished meanwhile: nothing more is told
    if (t.Connected) {
      connected_ = *t.Connected;
      emit ConnectedChanged(connected_);
    } else {
      emit MessageArrived(t.Topic, t.Payload);
    }
  }
}

void TMqttLink::Finish(std::chrono::milliseconds timeout) {
  if (!client_) return;
  client_ = nullptr;
  QThread* thread = std::exchange(thread_, nullptr);
  connected_ = false;
  Ending().Begin();
  {
    std::lock_guard lock(shared_->Mutex);
    shared_->ToLink = nullptr;
    shared_->In.clear();
    shared_->FinishWithin = timeout;
  }
  emit to_client_.Arrived();
  // While the event loop runs on, the session ends by itself; on the way out it is waited
  // for, so that the last messages leave before the process does.
  if (QThread::currentThread()->loopLevel() > 0) return;
  if (thread->wait(QDeadlineTimer(timeout + kEndMargin))) {
    // QThread's wait is no join the thread sanitizer sees: the thread's last look at what
    // was handed over, made under the mutex, is ordered before what follows by taking it.
    { const std::lock_guard lock(shared_->Mutex); }
    delete thread;
  } else {
    Log(TLevel::Warning, "mqtt: the broker session did not end in time; leaving without it");
  }
}

void TMqttClient::OnConnect(mosquitto*, void* self, int rc) { static_cast<TMqttClient*>(self)->connack_ = rc; }

void TMqttClient::OnDisconnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<TMqttClient*>(self);
  if (rc != MOSQ_ERR_SUCCESS && client->reason_.empty()) client->reason_ = Words(mosquitto_strerror(rc));
}

void TMqttClient::OnPublish(mosquitto*, void* self, int mid) { static_cast<TMqttClient*>(self)->unacked_.erase(mid); }

void TMqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* client = static_cast<TMqttClient*>(self);
  client->arrived_.emplace_back(message->topic,
                                QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}

}  // namespace orlenta::gateway
