#include "link/RequestQueue.h"

#include <QPointer>
#include <string>
#include <utility>

#include "protocol/command_names.h"
#include "protocol/frame.h"

namespace orlenta {

TRequest TRequest::Of(std::uint16_t address, TCmd command, TBytes payload) {
  TRequest r;
  r.Address = address;
  r.Code = kCommands[command].Code;
  r.Payload = std::move(payload);
  r.ReplyLen = kCommands[command].AnsLen;
  return r;
}

TOwnTerms TRequest::Terms() const {
  TOwnTerms terms{Timeout, Match, Address, std::nullopt};
  // The meter takes its new address and answers from it; one that answers from the old
  // one has taken the new one all the same.
  if (Code == kCommands[WriteAddress].Code && Payload.size() >= 2) {
    terms.ReplyAddress = AddressAt(Payload.data());
    terms.OtherReplyAddress = Address;
  }
  return terms;
}

namespace {

// Sets the query up for the request as SetCommand sets it up from a row of the table;
// a code outside the table has the number past the table's end.
void SetUp(TQuery& query, const TRequest& r) {
  const std::optional<TCmd> known = CommandByCode(r.Code);
  query.SetCommand(known.value_or(ReadAddress));
  query.CmdNo = known ? static_cast<std::uint8_t>(*known) : static_cast<std::uint8_t>(kCommandCount);
  query.Adr = r.Address;
  query.Code = r.Code;
  if (r.Raw || !known) query.ReqLen = static_cast<std::uint8_t>(r.Payload.size() + kFrameOverhead);
  query.AnsLen = r.ReplyLen;
  for (std::uint8_t b : r.Payload) query.AddByte(b);
}

TCompletion Cancelled() { return {TOutcome::Cancelled, {}, -1, {}}; }

}  // namespace

TRequestQueue::TRequestQueue(TDeviceLink& link, std::size_t bound, QObject* parent)
    : QObject(parent), link_(link), bound_(bound) {}

TRequestQueue::~TRequestQueue() {
  if (on_line_) link_.AbandonOwn();
}

TRequestQueue::Id TRequestQueue::Submit(TRequest request, Completion done) {
  if (waiting_.size() >= bound_) {
    done({TOutcome::QueueFull,
          {},
          -1,
          "the line's queue is full: " + std::to_string(waiting_.size()) + " requests wait for it"});
    return 0;
  }
  const Id id = ++last_id_;
  waiting_.push_back({id, std::move(request), std::move(done)});
  Pump();
  return id;
}

bool TRequestQueue::Cancel(Id id) {
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->Number != id) continue;
    const Completion done = std::move(it->Done);
    waiting_.erase(it);
    done(Cancelled());
    return true;
  }
  return false;
}

bool TRequestQueue::Abandon(Id id) {
  if (!on_line_ || on_line_->Number != id) return false;
  TEntry entry = std::move(*on_line_);
  on_line_.reset();
  link_.AbandonOwn();
  entry.Done(Cancelled());
  Pump();
  return true;
}

void TRequestQueue::CancelAll() {
  std::deque<TEntry> taken = std::move(waiting_);
  waiting_.clear();
  if (on_line_) Abandon(on_line_->Number);
  for (TEntry& entry : taken) entry.Done(Cancelled());
}

void TRequestQueue::Pump() {
  if (pumping_) {
    pump_again_ = true;
    return;
  }
  pumping_ = true;
  do {
    pump_again_ = false;
    if (!on_line_ && !waiting_.empty()) {
      TEntry next = std::move(waiting_.front());
      waiting_.pop_front();
      Start(std::move(next));
    }
  } while (pump_again_);
  pumping_ = false;
}

void TRequestQueue::Start(TEntry entry) {
  const Id id = entry.Number;
  const TOwnTerms terms = entry.Request.Terms();
  SetUp(link_.Query(), entry.Request);
  on_line_ = std::move(entry);
  // A cancellation may be told after the queue is gone.
  link_.SendOwn(terms, [queue = QPointer<TRequestQueue>(this), id](TCompletion end) {
    if (queue) queue->Finished(id, std::move(end));
  });
}

void TRequestQueue::Finished(Id id, TCompletion end) {
  // A request abandoned or replaced since is no longer this one.
  if (!on_line_ || on_line_->Number != id) return;
  TEntry entry = std::move(*on_line_);
  on_line_.reset();
  entry.Done(end);
  Pump();
}

}  // namespace orlenta
