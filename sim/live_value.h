#pragma once
// Readings that look alive on the tool's screen: each parameter drifts on its own slow
// wave with a little noise on top, always within its full scale.

#include <cstddef>
#include <cstdint>
#include <random>

namespace orlenta::sim {

class LiveValue {
 public:
  // Devices with different seeds drift out of step with each other.
  explicit LiveValue(std::uint32_t seed);

  // param counts from 0; elapsed_s is the time since the simulator started.
  float Read(std::size_t param, float full_scale, double elapsed_s);

 private:
  std::minstd_rand noise_;
  double phase_;
};

}  // namespace orlenta::sim
