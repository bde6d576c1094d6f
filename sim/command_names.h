#pragma once
// Commands by name and by wire code, for the traffic log and the control channel.

#include <cstdint>
#include <optional>
#include <string_view>

#include "link/typeCMD.h"

namespace orlenta::sim {

std::string_view CommandName(TCmd cmd);

// The command whose request starts with this code, if the device knows it.
std::optional<TCmd> CommandByCode(std::uint8_t code);

// Names are matched without regard to case: "readvalue" is ReadValue.
std::optional<TCmd> CommandByName(std::string_view name);

}  // namespace orlenta::sim
