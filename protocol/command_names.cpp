#include "protocol/command_names.h"

#include <algorithm>
#include <cctype>

namespace orlenta {
namespace {

bool SameWord(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The command of a row found in the table, or none when the search ran off its end.
std::optional<TCmd> RowCommand(const TCommand* row) {
  if (row == kCommands.end()) return std::nullopt;
  return static_cast<TCmd>(row - kCommands.begin());
}

}  // namespace

std::string_view CommandName(TCmd cmd) { return cmd < kCommands.size() ? kCommands[cmd].Name : "?"; }

std::optional<TCmd> CommandByCode(std::uint8_t code) {
  return RowCommand(std::ranges::find(kCommands, code, &TCommand::Code));
}

std::optional<TCmd> CommandByName(std::string_view name) {
  return RowCommand(std::ranges::find_if(kCommands, [name](const TCommand& row) { return SameWord(row.Name, name); }));
}

}  // namespace orlenta
