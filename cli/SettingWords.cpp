/*
 * Turns the words for a unit and an output level into the bytes the device commands carry, and a
 * level back into its word. A word's position in kOutputLevels is its level, so the order there
 * must not change. Both parsers end in UsageError, which must not return.
 */
#include "cli/SettingWords.h"

#include <iterator>

#include "cli/ExitStatus.h"
#include "protocol/units.h"
#include "protocol/convert.h"

namespace orlenta::cli {
namespace {

constexpr const char* kOutputLevels[] = {"nominal", "double"};

}  // namespace

std::uint8_t ParseUnit(const std::string& text) {
  if (const auto code = UnitCodeByName(text)) return *code;
  // A number outside the list and text that is no number both fall through to the same unit error.
  try {
    const std::int32_t code = StrToInt(text);
    if (code >= 1 && code <= static_cast<std::int32_t>(kUnitEntries.size())) return static_cast<std::uint8_t>(code);
  } catch (const EConvertError&) {
  }
  // The page's words for a unit that is not in its list.
  UsageError("Неверно задана единица измерения: '" + text + "'");
}

std::uint8_t ParseOutputLevel(const std::string& text) {
  for (std::uint8_t level = 0; level < std::size(kOutputLevels); ++level)
    if (text == kOutputLevels[level]) return level;
  UsageError("'" + text + "' is not an output level: nominal or double");
}

std::string OutputLevelName(std::uint8_t level) {
  // A level beyond the table prints as its number: 2 gives "2".
  return level < std::size(kOutputLevels) ? kOutputLevels[level] : std::to_string(level);
}

}  // namespace orlenta::cli
