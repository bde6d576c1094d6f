#include "device/LineCycle.h"

#include <algorithm>
#include <utility>

#include "protocol/reply.h"

namespace orlenta {
namespace {

// The most parameters a meter has.
constexpr std::uint8_t kMostParams = 3;

std::uint8_t Bit(std::uint8_t param) { return static_cast<std::uint8_t>(1u << param); }

}  // namespace

std::vector<std::uint8_t> PolledParams(const std::vector<std::uint8_t>& configured, std::uint8_t reported) {
  const std::uint8_t has = std::min(reported, kMostParams);
  std::vector<std::uint8_t> params;
  if (configured.empty()) {
    for (std::uint8_t n = 1; n <= has; ++n) params.push_back(n);
  } else {
    // A parameter the meter does not have gets no answer, ever.
    std::copy_if(configured.begin(), configured.end(), std::back_inserter(params),
                 [has](std::uint8_t n) { return n >= 1 && n <= has; });
  }
  return params;
}

TLineCycle::TLineCycle(TRequestQueue& queue, std::vector<TLineMeter> meters, TOptions options, PauseFn pause,
                       QObject* parent)
    : QObject(parent),
      queue_(queue),
      clock_(queue.Link().Clock()),
      options_(options),
      pause_(std::move(pause)),
      pause_timer_(clock_),
      retry_timer_(clock_) {
  for (TLineMeter& config : meters) meters_.push_back({std::move(config)});
  pause_timer_.SetWakeAhead(kPauseWakeAhead);
  connect(&pause_timer_, &TFineTimer::timeout, this, [this] {
    pause_timer_.stop();
    Continue();
  });
  connect(&retry_timer_, &TFineTimer::timeout, this, [this] {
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
  const TMeter& meter = meters_[current_];
  // Who it is and its characteristics go on from where a failure left them.
  step_ = meter.Identified ? TStep::ReadValue : meter.Known ? TStep::ReadInfo : TStep::Identify;
  param_index_ = step_ == TStep::ReadInfo ? meter.InfoRead : 0;
}

bool TLineCycle::ToParamDue(TSteadyTime now) {
  const TMeter& meter = meters_[current_];
  while (param_index_ < meter.Params.size()) {
    const TParamPoll& poll = meter.Poll[meter.Params[param_index_]];
    if (poll.Answering || now >= poll.RetryAt) return true;
    ++param_index_;
  }
  return false;
}

bool TLineCycle::NextMeterDue() {
  const auto now = clock_.Now();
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
  if (step_ == TStep::ReadValue && !ToParamDue(clock_.Now())) {
    EndTurn();
    return;
  }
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
    retry_timer_.StartFor(options_.Timeout);
    return;
  }
  if (end.Outcome == TOutcome::PortError) {
    emit PortFailed(QString::fromStdString(end.Detail));
    if (!running_) return;  // a listener stopped the cycle
  }
  emit ExchangeEnded(meter.Config.Address, end.Outcome, end.ResponseUs);
  if (!running_) return;
  if (end.Outcome != TOutcome::Accepted) {
    Failed(command, meter);
    return;
  }
  meter.FailsInRow = 0;
  meter.FailedInRow = 0;
  SetState(meter, TMeterState::Online);
  if (running_) Took(command, end);
}

void TLineCycle::Took(TCmd command, const TCompletion& end) {
  TMeter& meter = meters_[current_];
  switch (command) {
    case ReadSerial: {
      const TSerialReply serial = ReplySerial(end.Reply.data());
      meter.Params = PolledParams(meter.Config.Params, serial.ParamCount);
      // A meter with no parameters to poll is asked who it is again next time.
      meter.Known = !meter.Params.empty();
      meter.InfoRead = 0;
      emit MeterIdentified(meter.Config.Address, {serial.Serial, 2000 + serial.YearLess2000, serial.ParamCount});
      if (!running_) return;
      step_ = TStep::ReadInfo;
      param_index_ = 0;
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
      meter.InfoRead = ++param_index_;
      emit ParameterDescribed(meter.Config.Address, param, info.Unit, info.Dp);
      if (!running_) return;
      if (param_index_ < meter.Params.size()) {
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
      TParamPoll& poll = meter.Poll[param];
      poll.FailsInRow = 0;
      const bool answers_again = !std::exchange(poll.Answering, true);
      // The line's next task first: the pause starts now, or the next request goes
      // out now, and the value is told while the line works.
      const std::chrono::milliseconds pause = pause_ ? pause_() : std::chrono::milliseconds(0);
      if (pause.count() > 0) pause_timer_.start(static_cast<int>(pause.count()));
      const TMeterValue value{meter.Config.Address,
                              param,
                              meter.Unit[param],
                              meter.Dp[param],
                              ReplyNumber(end.Reply.data()),
                              QDateTime::fromMSecsSinceEpoch(clock_.WallMs(), Qt::UTC),
                              end.ResponseUs};
      if (pause.count() <= 0) Continue();
      emit ValueRead(value);
      if (answers_again) emit ParameterAnswering(value.Address, param, true);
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

void TLineCycle::Failed(TCmd command, TMeter& meter) {
  ++meter.FailsInRow;
  if (command == ReadValue) {
    ValueFailed(meter);
    return;
  }
  // Who it is or its characteristics: the meter's own failures.
  if (meter.State == TMeterState::Offline || meter.FailsInRow >= options_.OfflineAfter) GoOffline(meter);
  if (running_) EndTurn();
}

void TLineCycle::ValueFailed(TMeter& meter) {
  const std::uint8_t param = meter.Params[param_index_];
  meter.FailedInRow |= Bit(param);
  TParamPoll& poll = meter.Poll[param];
  bool stopped = false;
  if (++poll.FailsInRow >= options_.OfflineAfter) {
    stopped = poll.Answering;
    poll.Answering = false;
    poll.RetryAt = clock_.Now() + options_.Retry;
  }
  if (Silent(meter)) {
    GoOffline(meter);
    if (running_) EndTurn();
    return;
  }
  if (stopped) {
    emit ParameterAnswering(meter.Config.Address, param, false);
    if (!running_) return;
  }
  // The meter's other parameters go on in this turn: one that is silent holds up none.
  ++param_index_;
  Continue();
}

bool TLineCycle::Silent(const TMeter& meter) const {
  const bool none_answering = std::none_of(meter.Params.begin(), meter.Params.end(),
                                           [&](std::uint8_t p) { return meter.Poll[p].Answering; });
  const bool each_failed = std::all_of(meter.Params.begin(), meter.Params.end(),
                                       [&](std::uint8_t p) { return (meter.FailedInRow & Bit(p)) != 0; });
  return none_answering || (meter.FailsInRow >= options_.OfflineAfter && each_failed);
}

void TLineCycle::GoOffline(TMeter& meter) {
  // An outage: the meter is asked who it is again once it answers, and its parameters
  // start anew.
  meter.Known = false;
  meter.Identified = false;
  meter.FailedInRow = 0;
  meter.Poll = {};
  meter.RetryAt = clock_.Now() + options_.Retry;
  SetState(meter, TMeterState::Offline);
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
  retry_timer_.StartFor(std::max(first - clock_.Now(), TSteadyTime::duration::zero()));
}

}  // namespace orlenta
