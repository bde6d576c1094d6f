#include "gateway/MqttMailbox.h"

#include <utility>

namespace orlenta::gateway {

void TMqttMailbox::WakeWith(TMqttWake* wake) {
  std::lock_guard lock(mutex_);
  wake_ = wake;
  if (!wake_) events_.clear();
}

void TMqttMailbox::Post(TMqttEvent event) {
  // Emitted under the mutex: the wake cannot be let go of meanwhile.
  std::lock_guard lock(mutex_);
  if (!wake_) return;
  events_.push_back(std::move(event));
  if (events_.size() == 1) emit wake_->Arrived();
}

std::deque<TMqttEvent> TMqttMailbox::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

bool TMqttMailbox::Holding() {
  std::lock_guard lock(mutex_);
  return !events_.empty();
}

}  // namespace orlenta::gateway
