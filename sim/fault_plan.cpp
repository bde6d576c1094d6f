#include "sim/fault_plan.h"

#include <algorithm>

namespace orlenta::sim {

std::size_t FaultPlan::Clear() {
  const std::size_t n = faults_.size();
  faults_.clear();
  return n;
}

std::vector<Fault> FaultPlan::Take(std::uint8_t code, std::uint16_t address) {
  std::vector<Fault> hits;
  for (Fault& f : faults_) {
    if (f.code && *f.code != code) continue;
    if (f.address && *f.address != address) continue;
    hits.push_back(f);
    if (f.remaining) --*f.remaining;
  }
  std::erase_if(faults_, [](const Fault& f) { return f.remaining && *f.remaining == 0; });
  return hits;
}

}  // namespace orlenta::sim
