/*
 * Labels a unit code by its position + 1 in a 16-entry table: 14 gives "C", 17 gives "?17".
 */
#include "readings/UnitNames.h"

namespace orlenta {

const std::array<const char*, 16> UnitNames = {"В",  "А",  "Вт",  "Вар",  "кВ", "кА", "кВт", "кВАР",
                                               "МВ", "МА", "МВт", "МВАР", "Hz", "C",  "mA",  "mkA"};

std::string UnitLabel(std::uint8_t unit) {
  if (unit >= 1 && unit <= UnitNames.size()) return UnitNames[unit - 1];
  return "?" + std::to_string(unit);
}

}  // namespace orlenta
