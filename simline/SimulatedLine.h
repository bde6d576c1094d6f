#pragma once
// The transport to simulated meters in memory: the simulator's core (sim::Simulator)
// behind the link's port, with no pseudo-terminal and no process between them. The
// requests reach the meters as they are written; the replies come as the simulator
// lets them go, with its turnaround, the wire's pace (always: as if --pace were given)
// and its faults, at the times of the link's clock. On a test's clock (link/ManualClock.h) a line is then
// driven in microseconds and in the same order on every run; on the system's clock it
// runs in real time.
//
// The control lines of orlenta-sim work here too, unplugging and replugging included.

#include <QByteArray>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Clock.h"
#include "link/FineTimer.h"
#include "link/Transport.h"
#include "sim/control_channel.h"
#include "sim/line_plug.h"
#include "sim/options.h"
#include "sim/simulator.h"

namespace orlenta {

class TSimulatedLine final : public TTransport, private sim::LinePlug {
  Q_OBJECT

 public:
  // The meters as orlenta-sim's command line gives them ("--address", "5", "--pace").
  // Throws sim::BadInput for what orlenta-sim would refuse.
  TSimulatedLine(TClock& clock, const std::vector<std::string>& sim_args);
  ~TSimulatedLine() override;

  sim::Simulator& Simulator() { return sim_; }
  // A control line, as orlenta-sim's control channel takes it; the reply line.
  std::string Command(std::string_view line);
  // The "state" line of the meter at this address (the first one by default) as field
  // -> value. Throws std::runtime_error when the reply is not "ok".
  std::map<std::string, std::string> State(std::optional<std::uint16_t> address = std::nullopt);
  // The requests the meters have heard, whole frames, whoever they were for.
  std::size_t RequestsHeard() const { return requests_heard_; }
  // With -v among the arguments, the traffic log orlenta-sim writes on standard error,
  // line by line; empty without.
  const std::string& TrafficText() const { return traffic_; }

  void Open(const QString& device, std::int32_t baud, bool rs485) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  void SetBaud(std::int32_t baud) override { baud_ = baud; }
  void DiscardInput() override { received_.clear(); }
  void DiscardOutput() override {}
  void Write(const std::uint8_t* data, std::size_t len) override;
  std::int64_t LastWrittenUs() const override { return last_written_us_; }
  QByteArray TakeReceived() override;

 private:
  sim::TrafficLog TrafficLogOf(const sim::Options& options);
  // The simulator's next deadline, or the time to plug back in, is the timer's.
  void Schedule();
  void Due();
  std::string Unplug(std::optional<sim::Duration> back_after, sim::TimePoint now) override;
  std::string Replug(sim::TimePoint now) override;

  TClock& clock_;
  std::string traffic_;
  sim::Simulator sim_;
  sim::ControlChannel control_;
  int meters_baud_;
  TFineTimer due_;
  bool open_ = false;
  bool plugged_ = true;
  std::optional<sim::TimePoint> replug_at_;
  std::int32_t baud_ = 9600;
  std::int64_t last_written_us_ = 0;
  std::size_t requests_heard_ = 0;
  QByteArray received_;
};

}  // namespace orlenta
