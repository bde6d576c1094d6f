#pragma once
// Commands by name and by wire code, for whatever shows traffic to people or takes
// commands from them: the simulator's log and control channel among them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/typeCMD.h"

namespace orlenta {

// "?" for a number outside the table.
std::string_view CommandName(TCmd cmd);

// The command whose request starts with this code, if the device knows it.
std::optional<TCmd> CommandByCode(std::uint8_t code);

// Names are matched without regard to case: "readvalue" is ReadValue.
std::optional<TCmd> CommandByName(std::string_view name);

}  // namespace orlenta
