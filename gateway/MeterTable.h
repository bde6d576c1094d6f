#pragma once
// What the gateway knows of each configured meter and line: a meter's state, who it is,
// the last good value of each parameter with when it was read, and how its exchanges
// ended; a line's port open or not and its response times. Kept on the gateway's own
// thread from what the lines tell; the services answer from it and never wait on a
// serial line.

#include <QDateTime>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/LineCycle.h"
#include "gateway/Config.h"
#include "link/Clock.h"

namespace orlenta::gateway {

using orlenta::TSteadyTime;

// How an exchange with a meter ended, as the metrics count them.
enum class TExchangeKind { Ok, NoAnswer, Crc, Short, Foreign };
inline constexpr std::array<std::string_view, 5> kExchangeKindNames = {"ok", "no_answer", "crc", "short", "foreign"};

struct TMeterKey {
  std::string Line;
  std::uint16_t Address = 0;
  friend bool operator==(const TMeterKey&, const TMeterKey&) = default;
  friend auto operator<=>(const TMeterKey&, const TMeterKey&) = default;
};

struct TParamReading {
  bool Has = false;        // a value was read, ever
  bool Described = false;  // its unit and decimal point are known, from its characteristics or a value
  bool Answering = true;   // false while its value requests fail, the meter answering
  double Value = 0;
  std::uint8_t Unit = 0;
  std::uint8_t Dp = 0;
  TSteadyTime At{};  // when it was read, on a clock that never jumps
  QDateTime Time;    // the same, UTC, for what is published
};

struct TMeterRecord {
  std::string Line;
  TMeterConfig Config;
  std::chrono::seconds Stale{30};
  TMeterState State = TMeterState::NotAsked;
  std::optional<TMeterIdentity> Identity;
  std::array<TParamReading, 4> Params{};  // numbered from 1
  std::array<std::uint64_t, kExchangeKindNames.size()> Exchanges{};
  QDateTime LastSuccess;  // UTC, the last good exchange; invalid before one
  TSteadyTime LastOutage{};  // when it last went offline

  TMeterKey Key() const { return {Line, Config.Address}; }
  // A value newer than the line's stale_s, read since the meter's last outage: what is
  // served and published as current. Anything else is never shown as a value.
  bool Fresh(std::uint8_t param, TSteadyTime now) const {
    const TParamReading& p = Params[param];
    return p.Has && p.At > LastOutage && now - p.At <= Stale;
  }
};

// The parameters a meter is polled for: before it said how many it has, those configured
// or else all three, so that a meter that never answered is seen all the same; then
// those of them it has.
std::vector<std::uint8_t> PolledParams(const TMeterRecord& meter);

// Response times of a line's good exchanges, in the buckets the metrics show.
struct TResponseHistogram {
  static constexpr std::array<double, 10> kBoundsS = {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5};
  std::array<std::uint64_t, kBoundsS.size()> Counts{};  // each bucket's own, not summed up
  std::uint64_t Count = 0;
  double SumS = 0;

  void Add(double seconds);
};

struct TLineRecord {
  std::string Name;
  std::string Device;
  bool Open = false;
  TResponseHistogram Responses;
};

class TMeterTable {
 public:
  // The clock is the gateway's: values are stamped and judged fresh on it.
  explicit TMeterTable(const TGatewayConfig& config, const TClock& clock = SystemClock());

  // The time on the table's clock, for what is read against it (a value's freshness).
  TSteadyTime Now() const { return clock_.Now(); }

  // now: when it changed; an outage makes every value read before it not fresh.
  void SetState(const std::string& line, std::uint16_t address, TMeterState state, TSteadyTime now);
  void SetState(const std::string& line, std::uint16_t address, TMeterState state) {
    SetState(line, address, state, Now());
  }
  void SetIdentity(const std::string& line, std::uint16_t address, const TMeterIdentity& identity);
  void SetDescription(const std::string& line, std::uint16_t address, std::uint8_t param, std::uint8_t unit,
                      std::uint8_t dp);
  void SetAnswering(const std::string& line, std::uint16_t address, std::uint8_t param, bool answering);
  void SetValue(const std::string& line, const TMeterValue& value, TSteadyTime now);
  // response_us: -1 when no reply was taken.
  void CountExchange(const std::string& line, std::uint16_t address, TExchangeKind kind, std::int64_t response_us);
  void SetLineOpen(const std::string& line, bool open);

  // A reloaded configuration: a meter configured as before keeps its record, with what
  // was read and its state, and a line on the same device its own; every other line and
  // meter starts afresh. Returns the meters that are gone or configured anew.
  std::vector<TMeterKey> Reconfigure(const TGatewayConfig& config);

  const TMeterRecord* ByUnitId(std::uint8_t unit_id) const;
  const TMeterRecord* Find(const TMeterKey& key) const;
  const std::vector<TMeterRecord>& Records() const { return records_; }
  const std::vector<TLineRecord>& Lines() const { return lines_; }

 private:
  TMeterRecord* Find(const std::string& line, std::uint16_t address);
  TLineRecord* FindLine(const std::string& line);

  const TClock& clock_;
  std::vector<TMeterRecord> records_;
  std::vector<TLineRecord> lines_;
};

}  // namespace orlenta::gateway
