#include "sim/command_names.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace orlenta::sim {
namespace {

// Indexed by command number, like kCommands.
constexpr std::array<std::string_view, kCommandCount> kNames{
    "WriteParamInfo", "ReadParamInfo",  "WriteOutputLevel", "ReadOutputLevel",
    "ReadValue",      "WriteBrightness", "ReadBrightness",  "WriteAddress",
    "ReadAddress",    "WriteInfoText",  "ReadInfoText",     "WriteMaxSetpoint",
    "ReadMaxSetpoint", "WriteMinSetpoint", "ReadMinSetpoint", "ReadSerial",
};

bool SameWord(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string_view CommandName(TCmd cmd) { return cmd < kNames.size() ? kNames[cmd] : "?"; }

std::optional<TCmd> CommandByCode(std::uint8_t code) {
  for (std::size_t n = 0; n < kCommands.size(); ++n) {
    if (kCommands[n].Code == code) return static_cast<TCmd>(n);
  }
  return std::nullopt;
}

std::optional<TCmd> CommandByName(std::string_view name) {
  for (std::size_t n = 0; n < kNames.size(); ++n) {
    if (SameWord(kNames[n], name)) return static_cast<TCmd>(n);
  }
  return std::nullopt;
}

}  // namespace orlenta::sim
