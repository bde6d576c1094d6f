#pragma once
// What the gateway knows of each configured meter, newest first: its state, who it is,
// and the last good value of each parameter with when it was read. Kept on the
// gateway's own thread from what the lines' cycles tell; the services answer from it
// and never wait on a serial line.

#include <QDateTime>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/LineCycle.h"
#include "gateway/Config.h"

namespace orlenta::gateway {

using TSteadyTime = std::chrono::steady_clock::time_point;

struct TParamReading {
  bool Has = false;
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

  // A value newer than the line's stale_s.
  bool Fresh(std::uint8_t param, TSteadyTime now) const { return Params[param].Has && now - Params[param].At <= Stale; }
};

class TMeterTable {
 public:
  explicit TMeterTable(const TGatewayConfig& config);

  void SetState(const std::string& line, std::uint16_t address, TMeterState state);
  void SetIdentity(const std::string& line, std::uint16_t address, const TMeterIdentity& identity);
  void SetValue(const std::string& line, const TMeterValue& value, TSteadyTime now);

  const TMeterRecord* ByUnitId(std::uint8_t unit_id) const;
  const std::vector<TMeterRecord>& Records() const { return records_; }

 private:
  TMeterRecord* Find(const std::string& line, std::uint16_t address);

  std::vector<TMeterRecord> records_;
};

}  // namespace orlenta::gateway
