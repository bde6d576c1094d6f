#include "gateway/LineRunner.h"

#include <thread>

#include "link/Exchange.h"

namespace orlenta::gateway {

// On the line's thread, a listener on the link's tap: how each exchange ended, in the
// metrics' kinds, and whether the port is open (a request was written) or down (it
// would not open or write). Each exchange counts once, at its end: bytes that are no
// part of the reply (another meter's frame, a late reply) make a time-out foreign, so
// that a meter answered for by another is not counted silent as well. Bytes while no
// exchange is open, and ends no request was open for, are nobody's exchange.
class TLineRunner::TExchangeWatch : public TExchangeListener {
 public:
  explicit TExchangeWatch(std::function<void(TTold)> hand) : hand_(std::move(hand)) {}

  void RequestWritten(const TRequestWritten& e) override {
    asked_ = e.Adr;
    // Anything still marked belongs to an exchange the link dropped without an end.
    exchange_ = TOpenExchange::Clean;
    SetOpen(true, {});
  }

  void ExchangeEnded(const TExchangeEnd& e) override {
    if (!e.Requested) return;
    const bool foreign = std::exchange(exchange_, TOpenExchange::None) == TOpenExchange::Foreign;
    switch (e.Outcome) {
      case TOutcome::Accepted:
        return Count(TExchangeKind::Ok, e.ResponseUs);
      case TOutcome::ChecksumWrong:
        return Count(TExchangeKind::Crc, e.ResponseUs);
      case TOutcome::NoAnswer:
        if (!e.Reply.empty()) return Count(TExchangeKind::Short, -1);
        return Count(foreign ? TExchangeKind::Foreign : TExchangeKind::NoAnswer, -1);
      case TOutcome::PortError:
        return SetOpen(false, e.Detail);
      case TOutcome::Cancelled:
      case TOutcome::QueueFull:
        return;
    }
  }

  void StrayBytes(const TStrayBytes&) override {
    if (exchange_ != TOpenExchange::None) exchange_ = TOpenExchange::Foreign;
  }

  // Told on a change only.
  void SetOpen(bool open, const std::string& detail) {
    if (open_ == open) return;
    open_ = open;
    hand_({open ? TTold::TKind::LineOpen : TTold::TKind::LineLost, 0, {}, {}, {}, {}, -1, detail});
  }

 private:
  enum class TOpenExchange { None, Clean, Foreign };

  void Count(TExchangeKind kind, std::int64_t response_us) {
    if (asked_) hand_({TTold::TKind::Exchange, *asked_, {}, {}, {}, kind, response_us, {}});
  }

  std::function<void(TTold)> hand_;
  std::optional<std::uint16_t> asked_;
  TOpenExchange exchange_ = TOpenExchange::None;
  std::optional<bool> open_;
};

namespace {

std::int64_t SteadyNs(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

namespace {

TLineSetup SetupOf(const TLineConfig& line, const TLinePlatform& platform) {
  TLineSetup setup{QString::fromStdString(line.Device), line.Baud, std::chrono::milliseconds(line.TimeoutMs),
                   platform.Clock, {}};
  if (platform.MakeTransport)
    setup.MakeTransport = [make = platform.MakeTransport, line](TClock& clock) { return make(line, clock); };
  return setup;
}

}  // namespace

TLineRunner::TLineRunner(const TLineConfig& line, const TLinePlatform& platform, QObject* parent)
    : QObject(parent),
      config_(line),
      beat_taken_ns_(SteadyNs(std::chrono::steady_clock::now())),
      thread_(SetupOf(line, platform)) {
  connect(&mailbox_, &TLineMailbox::Arrived, this, [this] { Take(); });
  std::vector<TLineMeter> meters;
  for (const TMeterConfig& m : config_.Meters) meters.push_back({m.Address, m.Parameters});
  const TLineCycle::TOptions options{config_.OfflineAfter, std::chrono::seconds(config_.RetryS),
                                     std::chrono::milliseconds(config_.TimeoutMs)};
  const std::chrono::milliseconds pause(config_.PauseMs);
  thread_.Run([&](TLineEngine& engine) {
    using TKind = TTold::TKind;
    engine.Link().ComPort.SetRs485(config_.Rs485);
    watch_ = std::make_unique<TExchangeWatch>([this](TTold told) { Hand(std::move(told)); });
    engine.Link().Tap().Subscribe(watch_.get());
    line_lost_ = connect(&engine.Link().ComPort, &TComPort::LineLost, &engine.Link().ComPort,
                         [this](const QString& device) { watch_->SetOpen(false, device.toStdString() + " went away"); });
    cycle_ = std::make_unique<TLineCycle>(engine.Queue(), std::move(meters), options, [pause] { return pause; });
    // Direct: these run on the line's thread, where the cycle tells them.
    TComPort& port = engine.Link().ComPort;
    connect(cycle_.get(), &TLineCycle::StateChanged, cycle_.get(),
            [this, &port](std::uint16_t address, TMeterState state) {
              // The tap tells of the port's opening a turn later: the line is told open
              // before the first meter is told online.
              if (port.IsOpen()) watch_->SetOpen(true, {});
              Hand({TKind::State, address, state, {}, {}, {}, -1, {}});
            });
    connect(cycle_.get(), &TLineCycle::MeterIdentified, cycle_.get(),
            [this](std::uint16_t address, const TMeterIdentity& identity) {
              Hand({TKind::Identity, address, {}, identity, {}, {}, -1, {}});
            });
    connect(cycle_.get(), &TLineCycle::ParameterDescribed, cycle_.get(),
            [this](std::uint16_t address, std::uint8_t param, std::uint8_t unit, std::uint8_t dp) {
              TTold told{TKind::Described, address};
              told.Param = param;
              told.Unit = unit;
              told.Dp = dp;
              Hand(std::move(told));
            });
    connect(cycle_.get(), &TLineCycle::ParameterAnswering, cycle_.get(),
            [this](std::uint16_t address, std::uint8_t param, bool answering) {
              TTold told{TKind::Answering, address};
              told.Param = param;
              told.Answering = answering;
              Hand(std::move(told));
            });
    connect(cycle_.get(), &TLineCycle::ValueRead, cycle_.get(), [this](const TMeterValue& value) {
      Hand({TKind::Value, value.Address, {}, {}, value, {}, -1, {}});
    });
    cycle_->Start();
  });
}

TLineRunner::~TLineRunner() {
  thread_.Run([this](TLineEngine& engine) {
    cycle_->Stop();
    cycle_.reset();
    // The port outlives the watch: a device that goes away while the line ends (its
    // loss told from the thread's event loop, or as the port closes) must find nobody.
    QObject::disconnect(line_lost_);
    engine.Link().Tap().Unsubscribe(watch_.get());
    watch_.reset();
  });
}

void TLineRunner::Beat() {
  if (beat_pending_.exchange(true)) return;
  thread_.Post([this](TLineEngine&) {
    beat_taken_ns_.store(SteadyNs(std::chrono::steady_clock::now()));
    beat_pending_.store(false);
  });
}

void TLineRunner::HoldUpForTest(std::chrono::milliseconds how_long) {
  thread_.Post([how_long](TLineEngine&) { std::this_thread::sleep_for(how_long); });
}

std::chrono::steady_clock::time_point TLineRunner::LastBeat() const {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(beat_taken_ns_.load()));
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
      case TTold::TKind::Described:
        emit ParameterDescribed(t.Address, t.Param, t.Unit, t.Dp);
        break;
      case TTold::TKind::Answering:
        emit ParameterAnswering(t.Address, t.Param, t.Answering);
        break;
      case TTold::TKind::Value:
        emit ValueRead(t.Value);
        break;
      case TTold::TKind::Exchange:
        emit ExchangeCounted(t.Address, t.Exchange, t.ResponseUs);
        break;
      case TTold::TKind::LineOpen:
      case TTold::TKind::LineLost:
        emit LineOpenChanged(t.Kind == TTold::TKind::LineOpen, t.Detail);
        break;
    }
  }
}

}  // namespace orlenta::gateway
