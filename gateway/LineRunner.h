#pragma once
// One configured line at work: its own thread with the line's link and queue, and the
// line cycle over its meters on that thread. What the cycle tells is handed to the
// thread that made the runner through a mutex-guarded list and a wake that carries
// nothing (as work reaches the line), and told there as signals.

#include <QObject>
#include <deque>
#include <memory>
#include <mutex>

#include "device/LineCycle.h"
#include "gateway/Config.h"
#include "link/LineThread.h"

namespace orlenta::gateway {

class TLineRunner : public QObject {
  Q_OBJECT

 public:
  explicit TLineRunner(const TLineConfig& line, QObject* parent = nullptr);
  // The cycle stops and goes on the line's thread; then the thread ends.
  ~TLineRunner() override;

  const TLineConfig& Config() const { return config_; }

 signals:
  void StateChanged(std::uint16_t address, orlenta::TMeterState state);
  void MeterIdentified(std::uint16_t address, const orlenta::TMeterIdentity& identity);
  void ValueRead(const orlenta::TMeterValue& value);

 private:
  // What the cycle told, kept until the runner's thread takes it.
  struct TTold {
    enum class TKind { State, Identity, Value } Kind;
    std::uint16_t Address = 0;
    TMeterState State = TMeterState::NotAsked;
    TMeterIdentity Identity;
    TMeterValue Value;
  };

  // On the line's thread.
  void Hand(TTold told);
  // On the runner's thread.
  void Take();

  TLineConfig config_;
  TLineMailbox mailbox_;  // lives on the runner's thread; woken from the line's
  std::mutex mutex_;
  std::deque<TTold> told_;
  TLineThread thread_;
  std::unique_ptr<TLineCycle> cycle_;  // made, used and destroyed on the line's thread
};

}  // namespace orlenta::gateway
