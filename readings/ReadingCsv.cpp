/*
 * Joins time, parameter number, formatted value and unit label with commas, in the column order of
 * kReadingCsvHeader; no line end is added.
 */
#include "readings/ReadingCsv.h"

#include "config/ScaleFormat.h"
#include "readings/IsoTime.h"
#include "readings/UnitNames.h"

namespace orlenta {

std::string ReadingCsvLine(const QDateTime &at, std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value) {
  return IsoLocalTime(at) + "," + std::to_string(param) + "," + FormatScale(value, dp) + "," + UnitLabel(unit);
}

}  // namespace orlenta
