/*
 * Converts between unit codes and text over two separate tables. UnitCodeByName and SiUnitSymbol
 * follow the 15-entry selector list, while UnitLabel follows the 16-entry label list, so code 14
 * is "mA" to the first two and "C" to the last.
 */
#include "protocol/units.h"

namespace orlenta {

const std::array<const char*, 15> kUnitEntries = {"В",  "А",  "Вт",  "ВАР",  "кВ", "кА", "кВт", "кВАР",
                                                  "МВ", "МА", "МВт", "МВАР", "Hz", "mA", "mkA"};

std::optional<std::uint8_t> UnitCodeByName(std::string_view name) {
  // The match is byte for byte: "кВт" at index 6 gives code 7, while "квт" gives nothing.
  for (std::size_t i = 0; i < kUnitEntries.size(); ++i)
    if (name == kUnitEntries[i]) return static_cast<std::uint8_t>(i + 1);
  return std::nullopt;
}

const std::array<const char*, 16> UnitNames = {"В",  "А",  "Вт",  "Вар",  "кВ", "кА", "кВт", "кВАР",
                                               "МВ", "МА", "МВт", "МВАР", "Hz", "C",  "mA",  "mkA"};

std::string UnitLabel(std::uint8_t unit) {
  if (unit >= 1 && unit <= UnitNames.size()) return UnitNames[unit - 1];
  return "?" + std::to_string(unit);
}

std::optional<std::string_view> SiUnitSymbol(std::uint8_t unit) {
  static constexpr std::array<std::string_view, 15> kSymbols = {"V",  "A",  "W",  "var",  "kV", "kA", "kW", "kvar",
                                                                "MV", "MA", "MW", "Mvar", "Hz", "mA", "\xC2\xB5" "A"};
  if (unit >= 1 && unit <= kSymbols.size()) return kSymbols[unit - 1];
  return std::nullopt;
}

}  // namespace orlenta
