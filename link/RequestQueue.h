#pragma once
// Requests with completions on one line: each request (address, command, payload, reply
// length, time-out, how its reply is matched) is queued and answered by one completion,
// told once, with the outcome, the reply and the response time. One is on the line at a
// time, in the order given. The queue has a bound, so that a line that stalls cannot
// grow memory without end.

#include <QObject>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "link/DeviceLink.h"

namespace orlenta {

struct TRequest {
  std::uint16_t Address = 0;
  std::uint8_t Code = 0;  // the command's code; any byte for a raw frame
  TBytes Payload;
  std::uint8_t ReplyLen = 0;  // the whole reply, CRC included
  std::chrono::milliseconds Timeout = kReplyTimeout;
  TReplyMatch Match = TReplyMatch::AddressAndCode;
  // The frame is the payload as given, whatever the command's own request length.
  bool Raw = false;

  // A command of the table with its own reply length, its reply matched to the meter.
  static TRequest Of(std::uint16_t address, TCmd command, TBytes payload = {});
  // How its reply is told from other meters' frames: the address it must carry, the new
  // one for WriteAddress (the old one is taken too), else the request's.
  TOwnTerms Terms() const;
};

class TRequestQueue : public QObject {
  Q_OBJECT

 public:
  using Completion = std::function<void(const TCompletion&)>;
  using Id = std::uint64_t;

  // Requests waiting besides the one on the line.
  static constexpr std::size_t kDefaultBound = 256;

  // The link is started and outlives the queue.
  explicit TRequestQueue(TDeviceLink& link, std::size_t bound = kDefaultBound, QObject* parent = nullptr);
  // The request on the line is abandoned; nobody is told of it or of those waiting.
  ~TRequestQueue() override;

  // Queues the request and returns its number. A full queue refuses it: the completion
  // is told QueueFull before this returns 0.
  Id Submit(TRequest request, Completion done);
  // A request not yet on the line is taken out and told Cancelled; false when it is
  // not waiting.
  bool Cancel(Id id);
  // The request on the line is given up: told Cancelled at once, and its reply, should
  // it come late, is told on the tap as stray bytes. False when it is not on the line.
  bool Abandon(Id id);
  // Takes back every waiting request and gives up the one on the line: each is told
  // Cancelled, in the order given.
  void CancelAll();

  std::size_t Waiting() const { return waiting_.size(); }
  bool OnLine() const { return on_line_.has_value(); }
  std::size_t Bound() const { return bound_; }
  // The line the queue sends on; its clock is the one the cycles above it keep time by.
  TDeviceLink& Link() const { return link_; }

 private:
  struct TEntry {
    Id Number;
    TRequest Request;
    Completion Done;
  };

  // Puts the next waiting request on the line while none is; re-entered from a
  // completion, the loop that runs already takes it on.
  void Pump();
  void Start(TEntry entry);
  void Finished(Id id, TCompletion end);

  TDeviceLink& link_;
  std::size_t bound_;
  std::deque<TEntry> waiting_;
  std::optional<TEntry> on_line_;
  Id last_id_ = 0;
  bool pumping_ = false;
  bool pump_again_ = false;
};

}  // namespace orlenta
