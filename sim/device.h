#pragma once
// One simulated meter on the bus: its remembered state and the source of its readings.

#include <cstdint>

#include "sim/device_state.h"
#include "sim/live_value.h"

namespace orlenta::sim {

struct Device {
  Device(DeviceState initial, std::uint32_t seed) : state(initial), live(seed) {}

  DeviceState state;
  LiveValue live;
};

}  // namespace orlenta::sim
