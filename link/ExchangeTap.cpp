#include "link/ExchangeTap.h"

#include <algorithm>

namespace orlenta {

void TExchangeTap::Subscribe(TExchangeListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void TExchangeTap::Unsubscribe(TExchangeListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void TExchangeTap::Post(TRequestWritten event) { Queue(std::move(event)); }
void TExchangeTap::Post(TExchangeEnd event) { Queue(std::move(event)); }
void TExchangeTap::Post(TStrayBytes event) { Queue(std::move(event)); }

void TExchangeTap::Queue(TEvent event) {
  if (listeners_.empty()) return;
  pending_.push_back(std::move(event));
  ScheduleDelivery();
}

void TExchangeTap::Resume() {
  if (!pending_.empty()) ScheduleDelivery();
}

void TExchangeTap::ScheduleDelivery() {
  // Handed out when the event loop turns next, before it would wait, rather than in a
  // call posted to it: a post wakes the loop for a turn of its own at once, which costs
  // more than most deliveries, twice in every exchange.
  if (!turns_) {
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread())) {
      turns_ = loop;
      // One of the two comes at the start of every turn; awake also after a wait.
      connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &TExchangeTap::DeliverOnTurn, Qt::DirectConnection);
      connect(loop, &QAbstractEventDispatcher::awake, this, &TExchangeTap::DeliverOnTurn, Qt::DirectConnection);
    }
  }
  if (turns_ || delivery_posted_) return;
  delivery_posted_ = true;
  QMetaObject::invokeMethod(this, &TExchangeTap::Deliver, Qt::QueuedConnection);
}

void TExchangeTap::DeliverOnTurn() {
  if (!pending_.empty()) Deliver();
}

void TExchangeTap::Deliver() {
  delivery_posted_ = false;
  if (hold_ && hold_()) return;  // Resume() or a later turn brings them out
  // Taken out first: a listener may cause new events (a request sent from its slot),
  // which queue behind these.
  std::vector<TEvent> events;
  events.swap(pending_);
  for (const TEvent& event : events) {
    // A copy of the list: a listener may unsubscribe while it is told.
    const std::vector<TExchangeListener*> listeners = listeners_;
    for (TExchangeListener* listener : listeners) {
      if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
      std::visit(
          [listener](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, TRequestWritten>)
              listener->RequestWritten(e);
            else if constexpr (std::is_same_v<T, TExchangeEnd>)
              listener->ExchangeEnded(e);
            else
              listener->StrayBytes(e);
          },
          event);
    }
  }
}

}  // namespace orlenta
