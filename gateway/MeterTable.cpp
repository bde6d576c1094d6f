#include "gateway/MeterTable.h"

#include <algorithm>

namespace orlenta::gateway {

namespace {

TLineRecord NewLine(const TLineConfig& line) { return {line.Name, line.Device, false, {}}; }

TMeterRecord NewMeter(const TLineConfig& line, const TMeterConfig& meter) {
  TMeterRecord record;
  record.Line = line.Name;
  record.Config = meter;
  record.Stale = std::chrono::seconds(line.StaleS);
  return record;
}

}  // namespace

void TResponseHistogram::Add(double seconds) {
  const auto bucket = std::lower_bound(kBoundsS.begin(), kBoundsS.end(), seconds);
  if (bucket != kBoundsS.end()) ++Counts[static_cast<std::size_t>(bucket - kBoundsS.begin())];
  ++Count;
  SumS += seconds;
}

TMeterTable::TMeterTable(const TGatewayConfig& config, const TClock& clock) : clock_(clock) { Reconfigure(config); }

std::vector<TMeterKey> TMeterTable::Reconfigure(const TGatewayConfig& config) {
  std::vector<TMeterRecord> records;
  std::vector<TLineRecord> lines;
  std::vector<TMeterKey> gone;
  for (const TMeterRecord& r : records_) gone.push_back(r.Key());
  for (const TLineConfig& line : config.Lines) {
    const TLineRecord* old_line = FindLine(line.Name);
    lines.push_back(old_line && old_line->Device == line.Device ? *old_line : NewLine(line));
    for (const TMeterConfig& meter : line.Meters) {
      const TMeterRecord* old = Find(line.Name, meter.Address);
      const bool same = old && old->Config == meter && old->Stale == std::chrono::seconds(line.StaleS);
      records.push_back(same ? *old : NewMeter(line, meter));
      if (same) std::erase(gone, old->Key());
    }
  }
  records_ = std::move(records);
  lines_ = std::move(lines);
  return gone;
}

TMeterRecord* TMeterTable::Find(const std::string& line, std::uint16_t address) {
  const auto at = std::find_if(records_.begin(), records_.end(),
                               [&](const TMeterRecord& r) { return r.Line == line && r.Config.Address == address; });
  return at == records_.end() ? nullptr : &*at;
}

const TMeterRecord* TMeterTable::Find(const TMeterKey& key) const {
  return const_cast<TMeterTable*>(this)->Find(key.Line, key.Address);
}

TLineRecord* TMeterTable::FindLine(const std::string& line) {
  const auto at = std::find_if(lines_.begin(), lines_.end(), [&](const TLineRecord& l) { return l.Name == line; });
  return at == lines_.end() ? nullptr : &*at;
}

std::vector<std::uint8_t> PolledParams(const TMeterRecord& meter) {
  if (meter.Identity) return orlenta::PolledParams(meter.Config.Parameters, meter.Identity->ParamCount);
  if (!meter.Config.Parameters.empty()) return meter.Config.Parameters;
  return {1, 2, 3};
}

void TMeterTable::SetState(const std::string& line, std::uint16_t address, TMeterState state, TSteadyTime now) {
  TMeterRecord* r = Find(line, address);
  if (!r) return;
  if (state == TMeterState::Offline && r->State != TMeterState::Offline) r->LastOutage = now;
  // The line cycle starts a meter's parameters anew after an outage.
  if (state != TMeterState::Online)
    for (TParamReading& p : r->Params) p.Answering = true;
  r->State = state;
}

void TMeterTable::SetDescription(const std::string& line, std::uint16_t address, std::uint8_t param,
                                 std::uint8_t unit, std::uint8_t dp) {
  TMeterRecord* r = Find(line, address);
  if (!r || param < 1 || param > 3) return;
  TParamReading& p = r->Params[param];
  p.Described = true;
  p.Unit = unit;
  p.Dp = dp;
}

void TMeterTable::SetAnswering(const std::string& line, std::uint16_t address, std::uint8_t param, bool answering) {
  TMeterRecord* r = Find(line, address);
  if (r && param >= 1 && param <= 3) r->Params[param].Answering = answering;
}

void TMeterTable::SetIdentity(const std::string& line, std::uint16_t address, const TMeterIdentity& identity) {
  if (TMeterRecord* r = Find(line, address)) r->Identity = identity;
}

void TMeterTable::SetValue(const std::string& line, const TMeterValue& value, TSteadyTime now) {
  TMeterRecord* r = Find(line, value.Address);
  if (!r || value.Param < 1 || value.Param > 3) return;
  r->Params[value.Param] = {true, true, true, value.Value, value.Unit, value.Dp, now, value.Time};
}

void TMeterTable::CountExchange(const std::string& line, std::uint16_t address, TExchangeKind kind,
                                std::int64_t response_us) {
  if (TMeterRecord* r = Find(line, address)) {
    ++r->Exchanges[static_cast<std::size_t>(kind)];
    if (kind == TExchangeKind::Ok) r->LastSuccess = QDateTime::fromMSecsSinceEpoch(clock_.WallMs(), Qt::UTC);
  }
  if (TLineRecord* l = FindLine(line); l && kind == TExchangeKind::Ok && response_us >= 0)
    l->Responses.Add(static_cast<double>(response_us) / 1e6);
}

void TMeterTable::SetLineOpen(const std::string& line, bool open) {
  if (TLineRecord* l = FindLine(line)) l->Open = open;
}

const TMeterRecord* TMeterTable::ByUnitId(std::uint8_t unit_id) const {
  const auto at = std::find_if(records_.begin(), records_.end(),
                               [unit_id](const TMeterRecord& r) { return r.Config.UnitId == unit_id; });
  return at == records_.end() ? nullptr : &*at;
}

}  // namespace orlenta::gateway
