#include "sim/live_value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orlenta::sim {
namespace {

// All as fractions of the full scale. The periods are prime to each other so the three
// readings never line up, and long enough that a reading is still recognisable from
// one poll to the next.
struct Wave {
  double centre;
  double swing;
  double period_s;
  double noise;
};

constexpr std::array<Wave, 3> kWaves{{
    {0.88, 0.04, 23.0, 0.002},   // mains voltage: 220 V on a 250 V scale
    {0.50, 0.35, 37.0, 0.010},   // load current: swings widely
    {0.833, 0.004, 11.0, 0.0005},  // mains frequency: 50 Hz on a 60 Hz scale, steady
}};

}  // namespace

LiveValue::LiveValue(std::uint32_t seed) : noise_(seed == 0 ? 1u : seed) {
  phase_ = std::uniform_real_distribution<double>(0.0, 2 * std::numbers::pi)(noise_);
}

float LiveValue::Read(std::size_t param, float full_scale, double elapsed_s) {
  const Wave& w = kWaves[std::min(param, kWaves.size() - 1)];
  const double noise = std::uniform_real_distribution<double>(-w.noise, w.noise)(noise_);
  const double fraction =
      w.centre + w.swing * std::sin(2 * std::numbers::pi * elapsed_s / w.period_s + phase_ + param) + noise;
  const double value = std::clamp(fraction, 0.0, 1.0) * full_scale;
  return static_cast<float>(value);
}

}  // namespace orlenta::sim
