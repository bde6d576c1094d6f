#include "link/DeviceLink.h"

#include <exception>
#include <optional>

#include "protocol/command_names.h"
#include "protocol/crc.h"
#include "protocol/frame.h"

namespace orlenta {

TDeviceLink::TDeviceLink(TQuery& query, TClock& clock, std::chrono::milliseconds reply_timeout, QObject* parent)
    : QObject(parent), clock_(clock), ComPort(clock), Timer_Out(clock), query_(query) {
  // This thread times the line: the pause, the reply's rest waited for in place.
  ExactTimedWaitsOnThisThread();
  // The time-out is a span of line silence, timed to the microsecond.
  Timer_Out.setInterval(reply_timeout);
  connect(&Timer_Out, &TFineTimer::timeout, this, &TDeviceLink::Timer_OutTimer);
  connect(&ComPort, &TComPort::Trigger, this, &TDeviceLink::ComPortTrigger);
  tap_.SetHold([this] { return worker_ && worker_->Busy(); });
}

TDeviceLink::~TDeviceLink() {
  // The worker reads the query, which outlives the link: it ends first. It may be
  // waiting for a hand-over that will never run now; it ends either way.
  clock_.ForgetWork(this);
  worker_.reset();
  query_.SetLine(nullptr);
}

void TDeviceLink::Start() {
  query_.SetLine(this);
  worker_ = std::make_unique<Th1>(
      ComPort, query_, RxFrame, [this] { ReplyTaken(); }, [this] { TooFewBytes(); },
      [this](const QString& message) {
        if (step_error_sink_) step_error_sink_(message);
      });
  // A clock that runs its timers lets no time pass while the worker's pass is under way
  // on its thread. Its hand-over is this thread's own: time let pass from within it (a
  // box shown by a step, a test's clock moved on meanwhile) does not wait for it.
  clock_.WatchWork(this, [this] { return worker_->WorkingOnItsThread(); });
}

void TDeviceLink::DiscardInput() {
  try {
    ComPort.DiscardInput();
  } catch (const std::exception& e) {
    PortFailed(e.what());
    throw;
  }
}

void TDeviceLink::WriteBlock(const std::uint8_t* data, std::size_t len) {
  // Taken before the write, which may hand the bytes to the system at once.
  const std::int64_t request_us = clock_.NowUs();
  try {
    ComPort.WriteBlock(data, len);
  } catch (const std::exception& e) {
    PortFailed(e.what());
    throw;
  }
  CancelReplacedOwn();
  if (own_sending_) {
    own_ = std::move(own_sending_);
    own_sending_.reset();
    Timer_Out.setInterval(own_->Terms.Timeout);
  }
  late_replies_routed_ = !own_;
  exchange_open_ = true;
  ++generation_;
  request_us_ = request_us;
  reply_complete_us_ = 0;
  if (tap_.Listened()) tap_.Post(TRequestWritten{TBytes(data, data + len), query_.CmdNo, query_.Adr, request_us_});
}

void TDeviceLink::CancelReplacedOwn() {
  if (!own_) return;
  // Told once the request that replaced it has been sent or has failed, not within.
  TOwnExchange replaced = std::move(*own_);
  own_.reset();
  Timer_Out.setInterval(replaced.RouteTimeout);
  QMetaObject::invokeMethod(
      this,
      [handler = std::move(replaced.Handler)] {
        handler({TOutcome::Cancelled, {}, -1, {}});
      },
      Qt::QueuedConnection);
}

void TDeviceLink::PortFailed(const char* message) {
  CancelReplacedOwn();
  exchange_open_ = false;
  if (tap_.Listened())
    tap_.Post(TExchangeEnd{
        {}, {}, TOutcome::PortError, query_.CmdNo, query_.Adr, clock_.NowUs(), -1, message, true});
}

void TDeviceLink::StartReplyTimeout() {
  if (Timer_Out.isActive()) return;
  silence_from_us_ = clock_.NowUs();
  Timer_Out.start();
}

void TDeviceLink::RestartSilence() {
  // Every byte begins a fresh period of silence. Rather than set the timer anew for
  // each, the time of the last byte is kept, and a timer that runs out before the
  // silence has lasted its time waits the rest (Timer_OutTimer).
  silence_from_us_ = ComPort.LastReceivedUs();
  if (!Timer_Out.isActive()) Timer_Out.start();
}

void TDeviceLink::StopReception() {
  Timer_Out.stop();
  ComPort.ExpectMore(0);
  if (worker_) worker_->Park();
  exchange_open_ = false;
  ++generation_;
  if (own_) FinishOwn({TOutcome::Cancelled, {}, -1, {}});
}

void TDeviceLink::SendOwn(const TOwnTerms& terms, OwnEndHandler handler) {
  own_sending_ = TOwnExchange{terms, std::move(handler), own_ ? own_->RouteTimeout : Timer_Out.intervalAsDuration()};
  try {
    query_.Send();
  } catch (const std::exception& e) {
    // The tap has heard of it from PortFailed; the exchange never got on the line.
    if (!own_sending_) throw;
    TOwnExchange failed = std::move(*own_sending_);
    own_sending_.reset();
    Timer_Out.setInterval(failed.RouteTimeout);
    failed.Handler({TOutcome::PortError, {}, -1, e.what()});
  }
}

void TDeviceLink::AbandonOwn() {
  if (!own_) return;
  Timer_Out.setInterval(own_->RouteTimeout);
  own_.reset();
  StopReception();
}

void TDeviceLink::FinishOwn(TCompletion end) {
  TOwnExchange own = std::move(*own_);
  own_.reset();
  Timer_Out.setInterval(own.RouteTimeout);
  own.Handler(std::move(end));
}

void TDeviceLink::WakeWorker() {
  if (worker_->Wake()) woken_generation_ = generation_;
}

bool TDeviceLink::Outdated() {
  if (woken_generation_ == generation_) return false;
  QMetaObject::invokeMethod(this, &TDeviceLink::WakeForWaitingReply, Qt::QueuedConnection);
  return true;
}

void TDeviceLink::WakeForWaitingReply() {
  if (!worker_ || !exchange_open_ || ComPort.BytesWaiting() < query_.AnsLen || ForeignFrameComing()) return;
  WakeWorker();
  Timer_Out.stop();
  reply_complete_us_ = ComPort.LastReceivedUs();
}

void TDeviceLink::ComPortTrigger() {
  if (!exchange_open_ && tap_.Listened()) {
    const QByteArray& bytes = ComPort.LastReceived();
    tap_.Post(TStrayBytes{TBytes(bytes.begin(), bytes.end()), ComPort.LastReceivedUs()});
  }
  std::size_t waiting = TakeInBytesCome();
  if (exchange_open_ && waiting < query_.AnsLen && ComPort.TakeDueSoon(query_.AnsLen - waiting) > 0)
    waiting = TakeInBytesCome();
  if (exchange_open_ && waiting < query_.AnsLen) ComPort.ExpectMore(query_.AnsLen - waiting);
  if (worker_ && waiting >= query_.AnsLen && (exchange_open_ || late_replies_routed_) && !ForeignFrameComing()) {
    // The worker first, so that it is on its way while the timer is stopped; its
    // hand-over cannot run before this returns.
    WakeWorker();
    Timer_Out.stop();
    reply_complete_us_ = ComPort.LastReceivedUs();
  }
}

std::size_t TDeviceLink::TakeInBytesCome() {
  const bool passed_over = PassOverLateReplies();
  const std::size_t waiting = ComPort.BytesWaiting();
  // A late reply passed over after traffic stopped, and nothing else come, leaves
  // nothing to wait for: no silence is timed, and no time-out tells of it.
  if (passed_over && waiting == 0 && !exchange_open_)
    Timer_Out.stop();
  else
    RestartSilence();
  return waiting;
}

std::size_t TDeviceLink::ForeignFrameLength(const TBytes& head) const {
  if (head.size() <= 2) return 0;
  const auto whole = [&head](std::size_t len) {
    return len >= kFrameOverhead && head.size() >= len && Crc16(head.data(), static_cast<std::uint16_t>(len)) == 0;
  };
  if (head[2] != query_.Code) {
    const std::optional<TCmd> other = CommandByCode(head[2]);
    if (other && whole(kCommands[*other].AnsLen)) return kCommands[*other].AnsLen;
  }
  // A reply that must be the meter's own: a whole frame of its length from another
  // address, or with another code, is another meter's.
  if (!own_ || own_->Terms.Match != TReplyMatch::AddressAndCode) return 0;
  const TOwnTerms& terms = own_->Terms;
  const std::uint16_t address = AddressAt(head.data());
  const bool meters = address == terms.ReplyAddress || address == terms.OtherReplyAddress;
  if ((head[2] != query_.Code || !meters) && whole(query_.AnsLen)) return query_.AnsLen;
  return 0;
}

bool TDeviceLink::ForeignFrameComing() const {
  const TBytes head = ComPort.PeekAll();
  if (head.size() <= 2 || head[2] == query_.Code) return false;
  const std::optional<TCmd> other = CommandByCode(head[2]);
  return other && head.size() < kCommands[*other].AnsLen;
}

bool TDeviceLink::PassOverLateReplies() {
  for (bool passed_over = false;; passed_over = true) {
    const std::size_t len = ForeignFrameLength(ComPort.PeekAll());
    if (len == 0) return passed_over;
    TBytes frame(len);
    ComPort.ReadBlock(frame.data(), len);
    // With no exchange open the tap has heard of these bytes as they came.
    if (exchange_open_ && tap_.Listened()) tap_.Post(TStrayBytes{std::move(frame), ComPort.LastReceivedUs()});
  }
}

void TDeviceLink::Timer_OutTimer() {
  const std::chrono::microseconds silent(clock_.NowUs() - silence_from_us_);
  if (silent < Timer_Out.intervalAsDuration()) {
    Timer_Out.StartFor(Timer_Out.intervalAsDuration() - silent);
    return;
  }
  if (worker_) WakeWorker();
  Timer_Out.stop();
}

namespace {

// What the tap held while the worker waited comes out once the hand-over is over,
// however the routine ends: a step may throw.
struct TResumeAfterHandOver {
  TExchangeTap& tap;
  ~TResumeAfterHandOver() { tap.Resume(); }
};

}  // namespace

void TDeviceLink::ReplyTaken() {
  const TResumeAfterHandOver resume{tap_};
  const std::uint8_t len = worker_->Taken();
  if (Outdated()) {
    if (tap_.Listened())
      tap_.Post(TStrayBytes{TBytes(RxFrame.begin(), RxFrame.begin() + len), ComPort.LastReceivedUs()});
    return;
  }
  const TReplyBytes reply(RxFrame.data(), len);
  if (own_) {
    // Judged as any reply is, by its CRC; the routes hear nothing of it.
    const TOutcome outcome = HandleReply(query_, reply, TReplyRoutes{});
    const std::int64_t response_us = exchange_open_ ? ResponseUs(true) : -1;
    if (tap_.Listened()) Judged(outcome, TBytes(reply.begin(), reply.end()));
    exchange_open_ = false;
    FinishOwn({outcome, TBytes(reply.begin(), reply.end()), response_us, {}});
    return;
  }
  const TOutcome outcome = HandleReply(query_, reply, routes_, [this, reply](TOutcome judged) {
    if (tap_.Listened()) Judged(judged, TBytes(reply.begin(), reply.end()));
    exchange_open_ = false;
  });
  if (outcome != TOutcome::Accepted) Failed(outcome);
}

void TDeviceLink::TooFewBytes() {
  const TResumeAfterHandOver resume{tap_};
  // The time-out of an exchange no longer on the line is nobody's: what came stays in
  // the port, for the exchange now on it or for the next request to empty.
  if (Outdated()) return;
  const TOutcome outcome = NoAnswer();
  // What did come stays in the port until the next request empties it.
  if (tap_.Listened()) Judged(outcome, ComPort.PeekAll());
  exchange_open_ = false;
  if (own_)
    FinishOwn({outcome, ComPort.PeekAll(), -1, {}});
  else
    Failed(outcome);
}

std::int64_t TDeviceLink::ResponseUs(bool taken) const {
  if (!taken || !exchange_open_) return -1;
  // The request's last byte left for the line when Qt wrote it out. Qt tells of that
  // through its event loop, which may hand out the reply first; then, and before the
  // first write of this request is told, the moment it was handed to the port stands in.
  const std::int64_t complete_us = reply_complete_us_ ? reply_complete_us_ : ComPort.LastReceivedUs();
  std::int64_t written_us = ComPort.LastWrittenUs();
  if (written_us < request_us_ || written_us > complete_us) written_us = request_us_;
  return complete_us - written_us;
}

void TDeviceLink::Judged(TOutcome outcome, TBytes reply) {
  const bool taken = outcome != TOutcome::NoAnswer;
  TExchangeEnd end{std::move(reply),  taken ? ComPort.PeekAll() : TBytes{},
                   outcome,           query_.CmdNo,
                   query_.Adr,        clock_.NowUs(),
                   ResponseUs(taken), {},
                   exchange_open_};
  tap_.Post(std::move(end));
}

void TDeviceLink::Failed(TOutcome outcome) {
  if (routes_.ExchangeFailed) routes_.ExchangeFailed();
  if (outcome_sink_) outcome_sink_(outcome);
}

}  // namespace orlenta
