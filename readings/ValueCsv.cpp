/*
 * Joins the fields of one value with commas; the unit comes as finished text and no line end is
 * added.
 */
#include "readings/ValueCsv.h"

#include "config/ScaleFormat.h"
#include "readings/IsoTime.h"

namespace orlenta {

std::string ValueCsvLine(const QDateTime& at, std::uint8_t param, std::uint8_t dp, double value,
                         const std::string& unit) {
  return IsoLocalTime(at) + "," + std::to_string(param) + "," + FormatScale(value, dp) + "," + unit;
}

}  // namespace orlenta
