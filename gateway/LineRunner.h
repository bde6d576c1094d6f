#pragma once
// One configured line at work: its own thread with the line's link and queue, and the
// line cycle over its meters on that thread. What the cycle tells is handed to the
// thread that made the runner through a mutex-guarded list and a wake that carries
// nothing (as work reaches the line), and told there as signals.

#include <QObject>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "device/LineCycle.h"
#include "gateway/Config.h"
#include "gateway/MeterTable.h"
#include "link/LineThread.h"

namespace orlenta::gateway {

// What the gateway's lines run on: the system's clock and serial ports, unless a test
// gives its own clock and the simulated meters in memory.
struct TLinePlatform {
  TClock* Clock = nullptr;
  std::function<std::unique_ptr<TTransport>(const TLineConfig& line, TClock& clock)> MakeTransport;
};

class TLineRunner : public QObject {
  Q_OBJECT

 public:
  explicit TLineRunner(const TLineConfig& line, const TLinePlatform& platform = {}, QObject* parent = nullptr);
  // The cycle stops and goes on the line's thread; then the thread ends.
  ~TLineRunner() override;

  const TLineConfig& Config() const { return config_; }

  // A heartbeat for the line's thread: taken by its event loop, which a stuck thread
  // never runs. One at a time, so that a stuck thread piles none up.
  void Beat();
  // When the line's thread last took a heartbeat; it counts as taken at the start. On
  // the system's steady clock whatever the line's clock: a thread that is stuck is
  // stuck in real time.
  std::chrono::steady_clock::time_point LastBeat() const;
  // For tests: the line's thread is held up for this long, as a driver call that does
  // not return would hold it.
  void HoldUpForTest(std::chrono::milliseconds how_long);

 signals:
  void StateChanged(std::uint16_t address, orlenta::TMeterState state);
  void MeterIdentified(std::uint16_t address, const orlenta::TMeterIdentity& identity);
  void ParameterDescribed(std::uint16_t address, std::uint8_t param, std::uint8_t unit, std::uint8_t dp);
  void ParameterAnswering(std::uint16_t address, std::uint8_t param, bool answering);
  void ValueRead(const orlenta::TMeterValue& value);
  // Every exchange with a meter as it ended; response_us -1 without a reply.
  void ExchangeCounted(std::uint16_t address, orlenta::gateway::TExchangeKind kind, std::int64_t response_us);
  // The line's port opened (a request went out) or was lost (it would not open or
  // write, or the device went away); told on each change, with the port's own words
  // when lost.
  void LineOpenChanged(bool open, const std::string& detail);

 private:
  class TExchangeWatch;

  // What the cycle told, kept until the runner's thread takes it.
  struct TTold {
    enum class TKind { State, Identity, Described, Answering, Value, Exchange, LineOpen, LineLost } Kind;
    std::uint16_t Address = 0;
    TMeterState State = TMeterState::NotAsked;
    TMeterIdentity Identity{};
    TMeterValue Value{};
    TExchangeKind Exchange = TExchangeKind::Ok;
    std::int64_t ResponseUs = -1;
    std::string Detail{};
    std::uint8_t Param = 0;  // Described, Answering
    std::uint8_t Unit = 0;
    std::uint8_t Dp = 0;
    bool Answering = false;
  };

  // On the line's thread.
  void Hand(TTold told);
  // On the runner's thread.
  void Take();

  TLineConfig config_;
  // Nanoseconds on the steady clock; written on the line's thread, read on this one.
  std::atomic<std::int64_t> beat_taken_ns_;
  std::atomic<bool> beat_pending_{false};
  TLineMailbox mailbox_;  // lives on the runner's thread; woken from the line's
  std::mutex mutex_;
  std::deque<TTold> told_;
  TLineThread thread_;
  // Made, used and destroyed on the line's thread.
  std::unique_ptr<TLineCycle> cycle_;
  std::unique_ptr<TExchangeWatch> watch_;
  QMetaObject::Connection line_lost_;
};

}  // namespace orlenta::gateway
