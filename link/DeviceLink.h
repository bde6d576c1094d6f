#pragma once
// One request on the line at a time: the port, the reply time-out and the worker,
// wired together, with a tap on every exchange. No widgets here: how a fault reaches
// the user is the front end's business, told through the sinks it gives.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/Clock.h"
#include "link/ComPort.h"
#include "link/ExchangeTap.h"
#include "link/FineTimer.h"
#include "link/ReplyDispatch.h"
#include "link/SerialTransport.h"
#include "link/Thread1.h"
#include "protocol/typeCMD.h"

namespace orlenta {

// The reply time-out: this long a silence on the line ends the wait for a reply.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
// A wait for the rest of a reply starts at a byte, which starts the silence anew: shorter
// than the silence, it ends before the time-out can run out.
static_assert(kLongestDeafWait < kReplyTimeout);

// How the reply to an exchange of one's own is told from the other frames on the line.
enum class TReplyMatch {
  // The window's rule: any frame of the reply's length whose CRC holds.
  CrcOnly,
  // And it carries the meter's address and the command's code, as where several meters
  // share the line: a whole frame of the reply's length with a right CRC but another
  // address or code is told on the tap as stray bytes, and the wait goes on.
  AddressAndCode,
};

// What an exchange of one's own is sent with.
struct TOwnTerms {
  std::chrono::milliseconds Timeout = kReplyTimeout;  // of line silence, as for any reply
  TReplyMatch Match = TReplyMatch::CrcOnly;
  std::uint16_t ReplyAddress = 0;  // AddressAndCode: the address the reply must carry
  // Another address the reply may carry: WriteAddress's request address, for a meter
  // that answers from its old address before it takes the new one.
  std::optional<std::uint16_t> OtherReplyAddress;
};

// How a request ended, told once to whoever asked.
struct TCompletion {
  TOutcome Outcome;
  // The reply as taken; for no answer, the bytes that did come.
  TBytes Reply;
  // From the request's last byte written to the reply's last byte; -1 without a reply.
  std::int64_t ResponseUs = -1;
  // The port's own words for a port error; why a request was refused.
  std::string Detail;
};

class TDeviceLink : public QObject, public TLine {
  Q_OBJECT

 public:
  // An exchange that ended without a usable reply (no answer, checksum wrong), told on
  // the user-interface thread while the worker waits, after the routes heard of it.
  using OutcomeSink = std::function<void(TOutcome)>;
  // An error raised inside a reply step; the worker goes on serving.
  using StepErrorSink = std::function<void(const QString& message)>;

  // The query lives longer than the link: made before it, gone after it.
  explicit TDeviceLink(TQuery& query, std::chrono::milliseconds reply_timeout = kReplyTimeout,
                       QObject* parent = nullptr)
      : TDeviceLink(query, SystemClock(), reply_timeout, parent) {}
  // On the clock given: the port, the reply time-out and everything above the link that
  // asks the link for its clock (the queue, the cycles) keep time by it.
  TDeviceLink(TQuery& query, TClock& clock, std::chrono::milliseconds reply_timeout = kReplyTimeout,
              QObject* parent = nullptr);
  ~TDeviceLink() override;

  // Start-up: the query sends through this link, and the worker is created asleep.
  void Start();
  bool Started() const { return worker_ != nullptr; }
  void SetRoutes(TReplyRoutes routes) { routes_ = std::move(routes); }
  // What each reply runs, as the front end wired it.
  const TReplyRoutes& Routes() const { return routes_; }
  void SetOutcomeSink(OutcomeSink sink) { outcome_sink_ = std::move(sink); }
  const OutcomeSink& Sink() const { return outcome_sink_; }
  void SetStepErrorSink(StepErrorSink sink) { step_error_sink_ = std::move(sink); }

  // Stop traffic: the reply time-out off, then the worker parked. The exchange on the
  // line, if any, is abandoned: a reply to it counts as stray bytes. An exchange of
  // one's own is told Cancelled.
  void StopReception();

  using OwnEndHandler = std::function<void(TCompletion)>;
  // Sends the query as it is set up as an exchange of the caller's own: its end goes to
  // the handler alone, once, not to the routes or the sink; the tap hears of it as of
  // any other. A port that fails is told to the handler before this returns. A request
  // of the routes sent while it is open replaces it, and it is told Cancelled then.
  void SendOwn(const TOwnTerms& terms, OwnEndHandler handler);
  // Gives up the exchange of one's own on the line, if one is: its handler is never
  // told, and its late reply counts as stray bytes.
  void AbandonOwn();

  TClock& Clock() const { return clock_; }

 private:
  TClock& clock_;

 public:
  TComPort ComPort;
  TFineTimer Timer_Out;
  // The reply as the worker took it; read by the hand-over alone.
  TFrame RxFrame{};
  Th1* Worker() const { return worker_.get(); }
  TExchangeTap& Tap() { return tap_; }
  TQuery& Query() const { return query_; }

  // TLine: what Send needs. A port that fails ends the exchange as a port error and
  // the error goes on to the caller.
  void DiscardInput() override;
  void DiscardOutput() override { ComPort.DiscardOutput(); }
  void WriteBlock(const std::uint8_t* data, std::size_t len) override;
  void StartReplyTimeout() override;

  void ComPortTrigger();
  void Timer_OutTimer();

 private:
  // Handed over by the worker.
  void ReplyTaken();
  void TooFewBytes();
  void Judged(TOutcome outcome, TBytes reply);
  void Failed(TOutcome outcome);
  void PortFailed(const char* message);
  // A new request replaces the exchange of one's own on the line, which is told Cancelled.
  void CancelReplacedOwn();
  // The response time of the exchange judged now; -1 when no reply was taken.
  std::int64_t ResponseUs(bool taken) const;
  // The exchange of one's own is over: its time-out goes back to the routes', and its
  // handler is told.
  void FinishOwn(TCompletion end);
  // The length of a whole frame at the head of head that is not this request's reply,
  // 0 when there is none.
  std::size_t ForeignFrameLength(const TBytes& head) const;
  // What a notification brought: the silence starts over, late replies to earlier
  // requests are passed over; returns the bytes now waiting.
  std::size_t TakeInBytesCome();
  // A whole frame of another command at the head of what came is the late reply to an
  // exchange given up before (stopped, or timed out): it is not this request's reply,
  // whatever its length, nor, once traffic has stopped, the stopped request's, whose
  // reader would take it for its own. It is passed over as bytes outside the exchange,
  // and the wait for the real reply goes on. Returns whether one was.
  bool PassOverLateReplies();
  // The head of what came is the start of a frame of another command whose reply is
  // longer than what has come: a late reply still streaming in (a paced line, a real
  // one), not this request's reply however many of its bytes are in. The worker waits
  // for its end, when it is passed over, or for the silence of the time-out.
  bool ForeignFrameComing() const;
  void RestartSilence();
  // Wakes the worker for the exchange on the line now, noting which one that is.
  void WakeWorker();
  // A pass woken for an exchange that was stopped or replaced before its hand-over ran:
  // what it took reaches no step. Returns whether it was.
  bool Outdated();
  // After an outdated pass: the reply of the exchange on the line may have come
  // meanwhile, and the worker, busy then, was not woken for it.
  void WakeForWaitingReply();

  TQuery& query_;
  TReplyRoutes routes_;
  OutcomeSink outcome_sink_;
  StepErrorSink step_error_sink_;
  TExchangeTap tap_;
  // A request is on the line and its end not yet told.
  bool exchange_open_ = false;
  // Counts the requests written and the stops: which exchange is on the line, and which
  // one the worker's pass was woken for.
  std::uint64_t generation_ = 0;
  std::uint64_t woken_generation_ = 0;

  struct TOwnExchange {
    TOwnTerms Terms;
    OwnEndHandler Handler;
    std::chrono::milliseconds RouteTimeout;  // the time-out to go back to
  };
  // The exchange of one's own on the line, and the one SendOwn is sending.
  std::optional<TOwnExchange> own_;
  std::optional<TOwnExchange> own_sending_;
  // The request last written was the routes': a reply of its length that comes after its
  // exchange is over is handed over all the same, as an exchange nobody requested. After
  // an exchange of one's own it is stray bytes only.
  bool late_replies_routed_ = true;
  // The reply time-out runs from here: the request, or the last byte received since.
  std::int64_t silence_from_us_ = 0;
  std::int64_t request_us_ = 0;
  std::int64_t reply_complete_us_ = 0;
  std::unique_ptr<Th1> worker_;
};

}  // namespace orlenta
