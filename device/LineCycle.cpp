#include "device/LineCycle.h"

#include <algorithm>
#include <utility>

#include "protocol/reply.h"

namespace orlenta {
namespace {

// The most parameters a meter has.
constexpr std::uint8_t kMostParams = 3;

}  // namespace

TLineCycle::TLineCycle(TRequestQueue& queue, std::vector<TLineMeter> meters, TOptions options, PauseFn pause,
                       QObject* parent)
    : QObject(parent), queue_(queue), options_(options), pause_(std::move(pause)) {
  for (TLineMeter& config : meters) meters_.push_back({std::move(config)});
  pause_timer_.SetWakeAhead(kPauseWakeAhead);
  connect(&pause_timer_, &TFineTimer::timeout, this, [this] {
    pause_timer_.stop();
    Continue();
  });
  retry_timer_.setSingleShot(true);
  // A coarse timer may run out a little before its time, when no meter is due yet.
  retry_timer_.setTimerType(Qt::PreciseTimer);
  connect(&retry_timer_, &QTimer::timeout, this, [this] {
    if (!running_) return;
    if (NextMeterDue())
      Next();
    else
      RestUntilRetry();
  });
}

TLineCycle::~TLineCycle() { Stop(); }

void TLineCycle::Start() {
  Stop();
  if (meters_.empty()) return;
  for (TMeter& meter : meters_) meter = TMeter{std::move(meter.Config)};
  running_ = true;
  current_ = 0;
  BeginTurn();
  Next();
}

void TLineCycle::Stop() {
  running_ = false;
  pause_timer_.stop();
  retry_timer_.stop();
  if (!on_line_) return;
  const TRequestQueue::Id id = *on_line_;
  on_line_.reset();
  if (!queue_.Cancel(id)) queue_.Abandon(id);
}

TMeterState TLineCycle::State(std::uint16_t address) const {
  for (const TMeter& meter : meters_)
    if (meter.Config.Address == address) return meter.State;
  return TMeterState::NotAsked;
}

void TLineCycle::BeginTurn() {
  step_ = meters_[current_].Identified ? TStep::ReadValue : TStep::Identify;
  param_index_ = 0;
}

bool TLineCycle::NextMeterDue() {
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t k = 1; k <= meters_.size(); ++k) {
    const std::size_t index = (current_ + k) % meters_.size();
    const TMeter& meter = meters_[index];
    if (meter.State == TMeterState::Offline && now < meter.RetryAt) continue;
    current_ = index;
    BeginTurn();
    return true;
  }
  return false;
}

void TLineCycle::Next() {
  if (!running_) return;
  const TMeter& meter = meters_[current_];
  switch (step_) {
    case TStep::Identify:
      Ask(ReadSerial, 0);
      break;
    case TStep::ReadInfo:
      Ask(ReadParamInfo, meter.Params[param_index_]);
      break;
    case TStep::ReadValue:
      Ask(ReadValue, meter.Params[param_index_]);
      break;
  }
}

void TLineCycle::Ask(TCmd command, std::uint8_t param) {
  TRequest request =
      TRequest::Of(meters_[current_].Config.Address, command, command == ReadSerial ? TBytes{} : TBytes{param});
  request.Timeout = options_.Timeout;
  // A refusal or a port that fails is told before Submit returns.
  asking_ = true;
  const TRequestQueue::Id id =
      queue_.Submit(std::move(request), [this, command](const TCompletion& end) { Answered(command, end); });
  if (asking_ && id != 0) on_line_ = id;
  asking_ = false;
}

void TLineCycle::Answered(TCmd command, const TCompletion& end) {
  asking_ = false;
  on_line_.reset();
  if (!running_) return;
  TMeter& meter = meters_[current_];
  if (end.Outcome == TOutcome::Cancelled || end.Outcome == TOutcome::QueueFull) {
    // Not the meter's doing: someone else took the line, or filled its queue. The
    // cycle tries again after a time-out's length, from the next meter.
    retry_timer_.start(options_.Timeout);
    return;
  }
  if (end.Outcome == TOutcome::PortError) {
    emit PortFailed(QString::fromStdString(end.Detail));
    if (!running_) return;  // a listener stopped the cycle
  }
  emit ExchangeEnded(meter.Config.Address, end.Outcome, end.ResponseUs);
  if (!running_) return;
  if (end.Outcome != TOutcome::Accepted) {
    Failed(meter);
    return;
  }
  meter.FailsInRow = 0;
  SetState(meter, TMeterState::Online);
  if (running_) Took(command, end);
}

void TLineCycle::Took(TCmd command, const TCompletion& end) {
  TMeter& meter = meters_[current_];
  switch (command) {
    case ReadSerial: {
      const TSerialReply serial = ReplySerial(end.Reply.data());
      meter.Params = meter.Config.Params;
      if (meter.Params.empty())
        for (std::uint8_t n = 1; n <= std::min(serial.ParamCount, kMostParams); ++n) meter.Params.push_back(n);
      emit MeterIdentified(meter.Config.Address, {serial.Serial, 2000 + serial.YearLess2000, serial.ParamCount});
      step_ = TStep::ReadInfo;
      param_index_ = 0;
      // A meter with no parameters to poll is asked who it is again next time.
      if (meter.Params.empty())
        EndTurn();
      else
        Next();
      return;
    }
    case ReadParamInfo: {
      const TParamInfoReply info = ReplyParamInfo(end.Reply.data());
      const std::uint8_t param = meter.Params[param_index_];
      meter.Dp[param] = info.Dp;
      meter.Unit[param] = info.Unit;
      if (++param_index_ < meter.Params.size()) {
        Next();
        return;
      }
      meter.Identified = true;
      step_ = TStep::ReadValue;
      param_index_ = 0;
      Next();
      return;
    }
    default: {
      const std::uint8_t param = meter.Params[param_index_];
      ++param_index_;
      // The line's next task first: the pause starts now, or the next request goes
      // out now, and the value is told while the line works.
      const std::chrono::milliseconds pause = pause_ ? pause_() : std::chrono::milliseconds(0);
      if (pause.count() > 0) pause_timer_.start(static_cast<int>(pause.count()));
      const TMeterValue value{meter.Config.Address,
                              param,
                              meter.Unit[param],
                              meter.Dp[param],
                              ReplyNumber(end.Reply.data()),
                              QDateTime::currentDateTimeUtc(),
                              end.ResponseUs};
      if (pause.count() <= 0) Continue();
      emit ValueRead(value);
      return;
    }
  }
}

void TLineCycle::Continue() {
  if (!running_) return;
  if (param_index_ < meters_[current_].Params.size())
    Next();
  else
    EndTurn();
}

void TLineCycle::Failed(TMeter& meter) {
  ++meter.FailsInRow;
  if (meter.State == TMeterState::Offline || meter.FailsInRow >= options_.OfflineAfter) {
    // An outage: the meter is asked who it is again once it answers.
    meter.Identified = false;
    meter.RetryAt = std::chrono::steady_clock::now() + options_.Retry;
    SetState(meter, TMeterState::Offline);
  }
  if (running_) EndTurn();
}

void TLineCycle::SetState(TMeter& meter, TMeterState state) {
  if (meter.State == state) return;
  meter.State = state;
  emit StateChanged(meter.Config.Address, state);
}

void TLineCycle::EndTurn() {
  if (NextMeterDue()) {
    Next();
    return;
  }
  RestUntilRetry();
}

void TLineCycle::RestUntilRetry() {
  // Every meter is offline and waits for its retry: the line rests until the first.
  auto first = meters_.front().RetryAt;
  for (const TMeter& meter : meters_) first = std::min(first, meter.RetryAt);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - std::chrono::steady_clock::now());
  retry_timer_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

}  // namespace orlenta
