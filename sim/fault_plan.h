#pragma once
// The faults in force, and which of them hit a given request.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/fault.h"

namespace orlenta::sim {

class FaultPlan {
 public:
  void Add(const Fault& fault) { faults_.push_back(fault); }
  std::size_t Clear();

  // The faults that hit a request with this code sent to this address, in the order
  // they were added. Each counted one that hits is used up by one.
  std::vector<Fault> Take(std::uint8_t code, std::uint16_t address);

  const std::vector<Fault>& InForce() const { return faults_; }

 private:
  std::vector<Fault> faults_;
};

}  // namespace orlenta::sim
