#pragma once
// The line cycle: every meter of a list polled in turn on one line's queue. On first
// contact, and again after an outage, a meter's serial number, year and number of
// parameters (ReadSerial) and the characteristics of each of its parameters; then the
// value of each, with the pause after each value; then the next meter.
//
// Failures are counted per parameter as well as per meter. A parameter whose value
// requests fail a number of times in a row of its own is not answering: from then on it
// is asked only once a retry period, so that it costs the others one time-out a period,
// while the meter's other parameters go on. A meter is offline when none of its
// parameters answers: every polled parameter is not answering, or that many exchanges
// in a row failed with each polled parameter among them (a meter gone dead is given up
// as quickly as one with a single parameter). An offline meter is asked again only once
// a retry period; one good read brings it back. Each value is told with its meter,
// parameter, unit and decimal-point codes and its time, and each change of a meter's or
// a parameter's state. No widgets.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "link/FineTimer.h"
#include "link/RequestQueue.h"

namespace orlenta {

struct TLineMeter {
  std::uint16_t Address = 0;
  // The parameters to poll; empty: 1 to the number the meter reports, at most 3.
  std::vector<std::uint8_t> Params;
};

enum class TMeterState {
  NotAsked,  // no exchange has ended yet
  Online,
  Offline,  // failed the exchanges in a row that make an outage
};

struct TMeterIdentity {
  std::uint16_t Serial = 0;
  int Year = 0;  // 2000 plus the byte
  std::uint8_t ParamCount = 0;
};

// The parameters polled of a meter that reports this many: those configured that it
// has, or when none are configured, 1 to the number it reports, at most 3.
std::vector<std::uint8_t> PolledParams(const std::vector<std::uint8_t>& configured, std::uint8_t reported);

struct TMeterValue {
  std::uint16_t Address = 0;
  std::uint8_t Param = 0;
  std::uint8_t Unit = 0;
  std::uint8_t Dp = 0;
  double Value = 0;
  QDateTime Time;  // UTC, when the reply was taken
  std::int64_t ResponseUs = -1;
};

class TLineCycle : public QObject {
  Q_OBJECT

 public:
  struct TOptions {
    int OfflineAfter = 3;  // failed exchanges in a row
    std::chrono::milliseconds Retry{10'000};
    std::chrono::milliseconds Timeout = kReplyTimeout;
  };
  // The pause after each value, read for every value.
  using PauseFn = std::function<std::chrono::milliseconds()>;

  // The queue and its line outlive the cycle.
  TLineCycle(TRequestQueue& queue, std::vector<TLineMeter> meters, TOptions options, PauseFn pause,
             QObject* parent = nullptr);
  ~TLineCycle() override;

  // From the first meter of the list; every meter not asked yet.
  void Start();
  // Nothing more goes out; the request on the line is given up.
  void Stop();
  bool Running() const { return running_; }

  TMeterState State(std::uint16_t address) const;

 signals:
  void ValueRead(const orlenta::TMeterValue& value);
  void MeterIdentified(std::uint16_t address, const orlenta::TMeterIdentity& identity);
  void StateChanged(std::uint16_t address, orlenta::TMeterState state);
  // A parameter's unit and decimal-point codes, as its characteristics were read.
  void ParameterDescribed(std::uint16_t address, std::uint8_t param, std::uint8_t unit, std::uint8_t dp);
  // A parameter of a meter that stays online stopped answering its value requests, or
  // answers again. Not told of a meter going offline: after an outage every parameter
  // starts as answering.
  void ParameterAnswering(std::uint16_t address, std::uint8_t param, bool answering);
  // Every exchange of the cycle as it ends: its meter, outcome and response time.
  void ExchangeEnded(std::uint16_t address, orlenta::TOutcome outcome, std::int64_t response_us);
  // The request could not go out, in the port's own words; told before its ExchangeEnded.
  void PortFailed(const QString& message);

 private:
  enum class TStep { Identify, ReadInfo, ReadValue };

  // A parameter's own value requests.
  struct TParamPoll {
    int FailsInRow = 0;
    bool Answering = true;
    TSteadyTime RetryAt{};  // while not answering
  };

  struct TMeter {
    TLineMeter Config;
    TMeterState State = TMeterState::NotAsked;
    int FailsInRow = 0;             // the meter's exchanges of any kind
    std::uint8_t FailedInRow = 0;   // a bit for each parameter among those failures
    bool Known = false;             // its serial number read since the start or the outage
    std::size_t InfoRead = 0;       // characteristics read since then, in Params' order
    bool Identified = false;        // all of it: false on first contact and after an outage
    std::vector<std::uint8_t> Params{};
    std::array<std::uint8_t, 4> Dp{};  // numbered from 1
    std::array<std::uint8_t, 4> Unit{};
    std::array<TParamPoll, 4> Poll{};
    TSteadyTime RetryAt{};
  };

  // The current meter's turn from its first step: who it is when it is not known yet,
  // else its values.
  void BeginTurn();
  // Sends the request the cycle is at.
  void Next();
  // Moves to the next meter due, from the one after the current one; false when none is.
  bool NextMeterDue();
  void Ask(TCmd command, std::uint8_t param);
  void Answered(TCmd command, const TCompletion& end);
  void Took(TCmd command, const TCompletion& end);
  void Failed(TCmd command, TMeter& meter);
  // A value request failed: the parameter's count, and the meter's when none answers.
  void ValueFailed(TMeter& meter);
  // None of its parameters answers any more.
  bool Silent(const TMeter& meter) const;
  void GoOffline(TMeter& meter);
  void SetState(TMeter& meter, TMeterState state);
  // Skips the parameters not due from param_index_ on; false when none is left.
  bool ToParamDue(TSteadyTime now);
  // After a value: the meter's next value due, or the next meter.
  void Continue();
  // The meter's turn is over: the next meter due, or a rest until the first retry.
  void EndTurn();
  void RestUntilRetry();

  TRequestQueue& queue_;
  TClock& clock_;
  std::vector<TMeter> meters_;
  TOptions options_;
  PauseFn pause_;
  bool running_ = false;
  std::size_t current_ = 0;
  TStep step_ = TStep::Identify;
  std::size_t param_index_ = 0;
  std::optional<TRequestQueue::Id> on_line_;
  bool asking_ = false;  // within Submit, before the completion is told
  TFineTimer pause_timer_;
  TFineTimer retry_timer_;
};

}  // namespace orlenta

Q_DECLARE_METATYPE(orlenta::TMeterValue)
Q_DECLARE_METATYPE(orlenta::TMeterIdentity)
Q_DECLARE_METATYPE(orlenta::TMeterState)
