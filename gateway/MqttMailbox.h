#pragma once
// What libmosquitto's thread tells the gateway's thread: a list under a std::mutex (the
// thread sanitizer cannot see Qt's) and one wake for whatever piles up before the
// gateway's thread gets round to it. The wake is a signal without arguments, queued to a
// slot connected on the gateway's thread, so that nothing made on the other thread is
// read on this one except through the mutex.

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace orlenta::gateway {

class TMqttWake : public QObject {
  Q_OBJECT
 signals:
  void Arrived();
};

// What the session tells. The times between its attempts are the gateway's to keep, on
// the gateway's clock: the session says when an attempt starts (its answer is awaited
// from then) and how it ended, and waits to be told to go on.
struct TMqttEvent {
  enum class TKind {
    Connected,     // the broker accepted the connection
    Disconnected,  // the connection it had accepted is gone
    Message,       // Topic, Payload
    Attempting,    // Attempt: a connection is being made
    Failed,        // an attempt did not end connected; the session waits for the next
    Lost,          // a connection was lost (TakenOver: the broker said for another client
                   // of our id); the session waits for the next attempt
  };
  static TMqttEvent Of(TKind kind) {
    TMqttEvent event;
    event.Kind = kind;
    return event;
  }

  TKind Kind = TKind::Message;
  std::string Topic;
  QByteArray Payload;
  std::uint64_t Attempt = 0;
  bool TakenOver = false;
};

class TMqttMailbox {
 public:
  // On the gateway's thread: where the wake goes, or nowhere more (nullptr), after which
  // nothing is kept.
  void WakeWith(TMqttWake* wake);
  // From any thread.
  void Post(TMqttEvent event);
  // On the gateway's thread: everything so far, in order.
  std::deque<TMqttEvent> Take();
  // Something posted is not taken yet.
  bool Holding();

 private:
  std::mutex mutex_;
  std::deque<TMqttEvent> events_;
  TMqttWake* wake_ = nullptr;
};

}  // namespace orlenta::gateway
