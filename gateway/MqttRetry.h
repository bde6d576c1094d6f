#pragma once
// When to try a broker again, and whether another client of our id seems to take our
// session over. A connection counts as good only once it has lasted kSettled: until
// then the failures in a row go on counting, so that a broker that takes us and drops
// us again at once is tried with the same growing delay as one that is down, and two
// gateways of one name, each taking the session from the other, space their attempts
// out instead of fighting every second.

#include <chrono>
#include <optional>

namespace orlenta::gateway {

// On the gateway's thread, the times read from the gateway's clock (TMqttLink).
class TMqttRetry {
 public:
  using TClock = std::chrono::steady_clock;  // whose time points the gateway's clock gives

  // A connection lasting this long was a good one: the failures start again from none
  // and a suspected clash is over.
  static constexpr std::chrono::seconds kSettled{30};
  // A connection the broker ends within this much of being made, when an earlier one
  // was lost too, is taken for another client of our id taking the session over (a
  // broker of MQTT 3.1.1, or one like mosquitto 2.0 that does not say so under MQTT 5).
  static constexpr std::chrono::seconds kCutShort{10};

  struct TLoss {
    bool TakenOver = false;  // by another client of our id, said or suspected
    bool NewClash = false;   // the first such loss since the last good connection
  };

  // The broker accepted a connection.
  void Connected(TClock::time_point now);
  // The broker ended a connection it had accepted; taken_over: it said why (MQTT 5
  // reason 0x8E, "session taken over").
  TLoss Lost(TClock::time_point now, bool taken_over);
  // An attempt that did not end connected.
  void Failed() { ++failures_; }
  // In a row, since the last good connection: what RetryDelay takes.
  int Failures() const { return failures_; }
  // From a takeover until a connection has lasted kSettled.
  bool ClashSuspected(TClock::time_point now) const;

 private:
  int failures_ = 0;
  std::optional<TClock::time_point> connected_at_;  // of the connection up now
  bool lost_before_ = false;                        // a connection of this session was lost
  bool clash_ = false;
};

}  // namespace orlenta::gateway
