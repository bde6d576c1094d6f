#include "gateway/MeterTable.h"

#include <algorithm>

namespace orlenta::gateway {

TMeterTable::TMeterTable(const TGatewayConfig& config) {
  for (const TLineConfig& line : config.Lines)
    for (const TMeterConfig& meter : line.Meters) {
      TMeterRecord record;
      record.Line = line.Name;
      record.Config = meter;
      record.Stale = std::chrono::seconds(line.StaleS);
      records_.push_back(std::move(record));
    }
}

TMeterRecord* TMeterTable::Find(const std::string& line, std::uint16_t address) {
  const auto at = std::find_if(records_.begin(), records_.end(),
                               [&](const TMeterRecord& r) { return r.Line == line && r.Config.Address == address; });
  return at == records_.end() ? nullptr : &*at;
}

void TMeterTable::SetState(const std::string& line, std::uint16_t address, TMeterState state) {
  if (TMeterRecord* r = Find(line, address)) r->State = state;
}

void TMeterTable::SetIdentity(const std::string& line, std::uint16_t address, const TMeterIdentity& identity) {
  if (TMeterRecord* r = Find(line, address)) r->Identity = identity;
}

void TMeterTable::SetValue(const std::string& line, const TMeterValue& value, TSteadyTime now) {
  TMeterRecord* r = Find(line, value.Address);
  if (!r || value.Param < 1 || value.Param > 3) return;
  r->Params[value.Param] = {true, value.Value, value.Unit, value.Dp, now, value.Time};
}

const TMeterRecord* TMeterTable::ByUnitId(std::uint8_t unit_id) const {
  const auto at = std::find_if(records_.begin(), records_.end(),
                               [unit_id](const TMeterRecord& r) { return r.Config.UnitId == unit_id; });
  return at == records_.end() ? nullptr : &*at;
}

}  // namespace orlenta::gateway
