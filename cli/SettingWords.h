#pragma once
// The words orlenta-cli takes and prints for a unit and for the output level.

#include <cstdint>
#include <string>

namespace orlenta::cli {

// The unit from the command line: a code 1..15 or a name of the page's list.
std::uint8_t ParseUnit(const std::string& text);
// "nominal" or "double" (or the level's number); names as the page's selector shows them.
std::uint8_t ParseOutputLevel(const std::string& text);
std::string OutputLevelName(std::uint8_t level);

}  // namespace orlenta::cli
