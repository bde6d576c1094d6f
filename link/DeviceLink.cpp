#include "link/DeviceLink.h"

#include <exception>
#include <optional>

#include "link/command_names.h"
#include "link/crc.h"
#include "link/frame.h"

namespace orlenta {

TDeviceLink::TDeviceLink(TQuery& query, std::chrono::milliseconds reply_timeout, QObject* parent)
    : QObject(parent), query_(query) {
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
  worker_.reset();
  query_.SetLine(nullptr);
  if (orlenta::Query == &query_) orlenta::Query = nullptr;
}

void TDeviceLink::Start() {
  query_.SetLine(this);
  orlenta::Query = &query_;
  worker_ = std::make_unique<Th1>(
      ComPort, query_, [this] { ReplyTaken(); }, [this] { TooFewBytes(); },
      [this](const QString& message) {
        if (step_error_sink_) step_error_sink_(message);
      });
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
  const std::int64_t request_us = MonotonicMicroseconds();
  try {
    ComPort.WriteBlock(data, len);
  } catch (const std::exception& e) {
    PortFailed(e.what());
    throw;
  }
  exchange_open_ = true;
  request_us_ = request_us;
  reply_complete_us_ = 0;
  if (tap_.Listened()) tap_.Post(TRequestWritten{TBytes(data, data + len), query_.CmdNo, query_.Adr, request_us_});
}

void TDeviceLink::PortFailed(const char* message) {
  exchange_open_ = false;
  if (tap_.Listened())
    tap_.Post(TExchangeEnd{
        {}, {}, TOutcome::PortError, query_.CmdNo, query_.Adr, MonotonicMicroseconds(), -1, message, true});
}

void TDeviceLink::StartReplyTimeout() {
  if (Timer_Out.isActive()) return;
  silence_from_us_ = MonotonicMicroseconds();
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
  if (worker_ && waiting >= query_.AnsLen) {
    // The worker first, so that it is on its way while the timer is stopped; its
    // hand-over cannot run before this returns.
    worker_->Wake();
    Timer_Out.stop();
    reply_complete_us_ = ComPort.LastReceivedUs();
  }
}

std::size_t TDeviceLink::TakeInBytesCome() {
  RestartSilence();
  if (exchange_open_) PassOverLateReplies();
  return ComPort.BytesWaiting();
}

void TDeviceLink::PassOverLateReplies() {
  for (;;) {
    const TBytes head = ComPort.PeekAll();
    if (head.size() <= 2 || head[2] == query_.Code) return;
    const std::optional<TCmd> other = CommandByCode(head[2]);
    if (!other) return;
    const std::size_t len = kCommands[*other].AnsLen;
    if (len < kFrameOverhead || head.size() < len || Crc16(head.data(), static_cast<std::uint16_t>(len)) != 0) return;
    TBytes frame(len);
    ComPort.ReadBlock(frame.data(), len);
    if (tap_.Listened()) tap_.Post(TStrayBytes{std::move(frame), ComPort.LastReceivedUs()});
  }
}

void TDeviceLink::Timer_OutTimer() {
  const std::chrono::microseconds silent(MonotonicMicroseconds() - silence_from_us_);
  if (silent < Timer_Out.intervalAsDuration()) {
    Timer_Out.StartFor(Timer_Out.intervalAsDuration() - silent);
    return;
  }
  if (worker_) worker_->Wake();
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
  const std::uint8_t len = query_.AnsLen;
  const TOutcome outcome = HandleReply(query_, routes_, [this, len](TOutcome judged) {
    if (tap_.Listened()) Judged(judged, TBytes(RxFrame.begin(), RxFrame.begin() + len));
    exchange_open_ = false;
  });
  if (outcome != TOutcome::Accepted) Failed(outcome);
}

void TDeviceLink::TooFewBytes() {
  const TResumeAfterHandOver resume{tap_};
  const TOutcome outcome = NoAnswer();
  // What did come stays in the port until the next request empties it.
  if (tap_.Listened()) Judged(outcome, ComPort.PeekAll());
  exchange_open_ = false;
  Failed(outcome);
}

void TDeviceLink::Judged(TOutcome outcome, TBytes reply) {
  const bool taken = outcome != TOutcome::NoAnswer;
  // The request's last byte left for the line when Qt wrote it out. Qt tells of that
  // through its event loop, which may hand out the reply first; then, and before the
  // first write of this request is told, the moment it was handed to the port stands in.
  const std::int64_t complete_us = reply_complete_us_ ? reply_complete_us_ : ComPort.LastReceivedUs();
  std::int64_t written_us = ComPort.LastWrittenUs();
  if (written_us < request_us_ || written_us > complete_us) written_us = request_us_;
  TExchangeEnd end{std::move(reply),
                   taken ? ComPort.PeekAll() : TBytes{},
                   outcome,
                   query_.CmdNo,
                   query_.Adr,
                   MonotonicMicroseconds(),
                   taken && exchange_open_ ? complete_us - written_us : -1,
                   {},
                   exchange_open_};
  tap_.Post(std::move(end));
}

void TDeviceLink::Failed(TOutcome outcome) {
  if (routes_.ExchangeFailed) routes_.ExchangeFailed();
  if (outcome_sink_) outcome_sink_(outcome);
}

}  // namespace orlenta
