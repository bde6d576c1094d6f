#pragma once
// The fields of a meter's state by name, for the control channel's "state" and "set".

#include <string>
#include <string_view>

#include "sim/device_state.h"

namespace orlenta::sim {

// "address=5 serial=12345 year=2024 params=3 scale1=250 unit1=1 dp1=2 value1=live ...
//  brightness=1 min=10 max=110 level=0 info=<128 hex digits>"
std::string StateLine(const DeviceState& state);

// Throws BadInput for an unknown field or a value it cannot take.
void SetField(DeviceState& state, std::string_view name, std::string_view value);

// The names "set" accepts, for the help line.
std::string FieldNames();

}  // namespace orlenta::sim
