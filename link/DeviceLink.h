#pragma once
// One request on the line at a time: the port, the reply time-out and the worker,
// wired together, with a tap on every exchange. No widgets here: how a fault reaches
// the user is the front end's business, told through the sinks it gives.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "link/ComPort.h"
#include "link/ExchangeTap.h"
#include "link/FineTimer.h"
#include "link/ReplyDispatch.h"
#include "link/Thread1.h"
#include "link/typeCMD.h"

namespace orlenta {

// The reply time-out: this long a silence on the line ends the wait for a reply.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
// A wait for the rest of a reply starts at a byte, which starts the silence anew: shorter
// than the silence, it ends before the time-out can run out.
static_assert(kLongestDeafWait < kReplyTimeout);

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
  // line, if any, is abandoned: a reply to it counts as stray bytes.
  void StopReception();

  TComPort ComPort;
  TFineTimer Timer_Out;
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
  // What a notification brought: the silence starts over, late replies to earlier
  // requests are passed over; returns the bytes now waiting.
  std::size_t TakeInBytesCome();
  // A whole frame of another command at the head of what came is the late reply to an
  // exchange given up before (stopped, or timed out): it is not this request's reply,
  // whatever its length. It is passed over as bytes outside the exchange, and the wait
  // for the real reply goes on.
  void PassOverLateReplies();
  void RestartSilence();

  TQuery& query_;
  TReplyRoutes routes_;
  OutcomeSink outcome_sink_;
  StepErrorSink step_error_sink_;
  TExchangeTap tap_;
  // A request is on the line and its end not yet told.
  bool exchange_open_ = false;
  // The reply time-out runs from here: the request, or the last byte received since.
  std::int64_t silence_from_us_ = 0;
  std::int64_t request_us_ = 0;
  std::int64_t reply_complete_us_ = 0;
  std::unique_ptr<Th1> worker_;
};

}  // namespace orlenta
