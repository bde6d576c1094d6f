#pragma once
// The whole gateway (TGateway) in the test's own process, on simulated meters in memory
// and a test's clock, its MQTT side talking to a real broker (tests/support/
// mqtt_broker.h) or to a stand-in of the test's. The gateway's delays pass on the
// test's clock in steps; the broker's traffic is real, so after each step the driver
// gives it the (real, short) time to arrive: it runs the event loop until the
// gateway's threads are done with what they were doing and the broker owes the gateway
// no answer. Nothing is waited for by the time it takes: every wait is for an event, a
// real-time limit only bounds a wait that failed. What the gateway logs is copied for
// the test to read (TLog).

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/Gateway.h"
#include "gateway/Log.h"
#include "link/ManualClock.h"
#include "simline/SimulatedLine.h"
#include "tests/support/mqtt_subscriber.h"

namespace orlenta::testing {

class TGatewayOnClock {
 public:
  // Each step of RunUntil lets this much time pass at most, so that a condition of the
  // test is looked at ten times a second of the gateway's time.
  static constexpr std::chrono::milliseconds kStep{100};
  // What a wait for the real side is given before it counts as failed.
  static constexpr std::chrono::milliseconds kRealLimit{10'000};

  TGatewayOnClock() = default;
  // The gateways go, as on SIGTERM.
  ~TGatewayOnClock();
  TGatewayOnClock(const TGatewayOnClock&) = delete;
  TGatewayOnClock& operator=(const TGatewayOnClock&) = delete;

  // A gateway on the configuration's text, on the one clock with those started before
  // (each has its own log, lines and meters): each line's meters as orlenta-sim's
  // arguments, by the line's name. False, with the configuration's first error, when it
  // is not one. The gateways are numbered from 0 as they are started. verbose: every
  // value read is logged too (-v).
  [[nodiscard]] bool Start(const std::string& config, std::map<std::string, std::vector<std::string>> meters,
                           std::string* error = nullptr, bool verbose = false);
  // The gateways go as on SIGTERM ("offline" out, then the clean end), the last started
  // first.
  void Stop();

  // The broker in the gateway's place never answers a connection (a silent stand-in):
  // time passes while the gateway waits for it, as it would for a broker that is away.
  void AnswersNeverCome() { answers_ = false; }

  gateway::TGateway& Gateway(std::size_t which = 0) { return *runs_.at(which)->Gateway; }
  TManualClock& Clock() { return clock_; }
  TSimulatedLine& Line(const std::string& name, std::size_t which = 0) { return *runs_.at(which)->Lines.at(name); }
  // A command to a line's simulated meters, as orlenta-sim takes it; its answer.
  std::string Sim(const std::string& line, const std::string& command, std::size_t which = 0) {
    return Line(line, which).Command(command);
  }

  // A subscriber to every topic of the broker at the port, stamping what comes on the
  // gateways' clock and taking what the broker sent at every settle, so that a message
  // is stamped with the time it was published at. It lives as long as the driver.
  TMqttSubscriber& Subscribe(int port);

  // Time stands still: the event loop runs, the gateways' threads end what they are at,
  // answers the broker owes come and the subscribers take what it sent. False when an
  // answer had not come within kRealLimit.
  bool Settle();
  // Time stands still while something real is awaited (a broker killed, a line
  // logged by a thread of the gateway's): until done holds, or kRealLimit.
  bool Await(const std::function<bool()>& done);
  // Lets the gateways' time pass, from alarm to alarm and kStep at most at a time, each
  // step settled, until done holds or `limit` has passed on the clock.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Lets the gateways' time pass for `span`, in the same steps; false when a step did
  // not settle.
  bool Pass(std::chrono::milliseconds span);
  // Until the gateway's log holds the text at or after `from`, time passing for `limit`
  // at most.
  bool Logged(const std::string& text, std::chrono::milliseconds limit, std::size_t from = 0, std::size_t which = 0);

  // What the gateway logged so far, each line as on standard error.
  std::string Log(std::size_t which = 0) const;
  void ClearLog(std::size_t which = 0);
  // How many gateways were started.
  std::size_t Started() const { return runs_.size(); }

 private:
  // A gateway's lines, kept as the gateway hands them over on its threads.
  struct TLogText {
    std::mutex Mutex;
    std::string Text;
  };
  struct TRun {
    std::shared_ptr<TLogText> Log = std::make_shared<TLogText>();
    std::map<std::string, TSimulatedLine*> Lines;  // each the port of its line
    std::unique_ptr<gateway::TGateway> Gateway;
  };

  bool Quiet() const;
  // What the gateways sent so far, all of them.
  std::uint64_t Sent() const;
  // One step towards `until`: to the next alarm or kStep on, whichever comes first, then
  // settled; false when it did not settle.
  bool Step(TSteadyTime until);

  TManualClock clock_;
  std::vector<std::unique_ptr<TMqttSubscriber>> subscribers_;  // go after the gateways
  std::vector<std::unique_ptr<TRun>> runs_;
  bool answers_ = true;
  std::uint64_t synced_sent_ = 0;  // what the subscribers' last syncs came after
};

}  // namespace orlenta::testing
