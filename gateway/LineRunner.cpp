#include "gateway/LineRunner.h"

namespace orlenta::gateway {

TLineRunner::TLineRunner(const TLineConfig& line, QObject* parent)
    : QObject(parent),
      config_(line),
      thread_(QString::fromStdString(line.Device), line.Baud, std::chrono::milliseconds(line.TimeoutMs)) {
  connect(&mailbox_, &TLineMailbox::Arrived, this, [this] { Take(); });
  std::vector<TLineMeter> meters;
  for (const TMeterConfig& m : config_.Meters) meters.push_back({m.Address, m.Parameters});
  const TLineCycle::TOptions options{config_.OfflineAfter, std::chrono::seconds(config_.RetryS),
                                     std::chrono::milliseconds(config_.TimeoutMs)};
  const std::chrono::milliseconds pause(config_.PauseMs);
  thread_.Run([&](TLineEngine& engine) {
    cycle_ = std::make_unique<TLineCycle>(engine.Queue(), std::move(meters), options, [pause] { return pause; });
    // Direct: these run on the line's thread, where the cycle tells them.
    using TKind = TTold::TKind;
    connect(cycle_.get(), &TLineCycle::StateChanged, cycle_.get(), [this](std::uint16_t address, TMeterState state) {
      Hand({TKind::State, address, state, {}, {}});
    });
    connect(cycle_.get(), &TLineCycle::MeterIdentified, cycle_.get(),
            [this](std::uint16_t address, const TMeterIdentity& identity) {
              Hand({TKind::Identity, address, {}, identity, {}});
            });
    connect(cycle_.get(), &TLineCycle::ValueRead, cycle_.get(), [this](const TMeterValue& value) {
      Hand({TKind::Value, value.Address, {}, {}, value});
    });
    cycle_->Start();
  });
}

TLineRunner::~TLineRunner() {
  thread_.Run([this](TLineEngine&) {
    cycle_->Stop();
    cycle_.reset();
  });
}

void TLineRunner::Hand(TTold told) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = told_.empty();
    told_.push_back(std::move(told));
  }
  // One wake for what piles up before the runner's thread gets round to it.
  if (first) emit mailbox_.Arrived();
}

void TLineRunner::Take() {
  std::deque<TTold> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(told_);
  }
  for (const TTold& t : taken) {
    switch (t.Kind) {
      case TTold::TKind::State:
        emit StateChanged(t.Address, t.State);
        break;
      case TTold::TKind::Identity:
        emit MeterIdentified(t.Address, t.Identity);
        break;
      case TTold::TKind::Value:
        emit ValueRead(t.Value);
        break;
    }
  }
}

}  // namespace orlenta::gateway
