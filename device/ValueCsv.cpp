/*
 * Joins the fields in the order of the header constants, so a column changed in one must change in
 * the other; the unit goes in as it is, without CSV quoting.
 */
#include "device/ValueCsv.h"

#include "protocol/scale_format.h"
#include "device/IsoTime.h"

namespace orlenta {

std::string ValueCsvLine(const QDateTime& at, std::uint8_t param, std::uint8_t dp, double value,
                         const std::string& unit) {
  return IsoLocalTime(at) + "," + std::to_string(param) + "," + FormatScale(value, dp) + "," + unit;
}

std::string LineValueCsvLine(const QDateTime& at, std::uint16_t address, std::uint8_t param, std::uint8_t dp,
                             double value, const std::string& unit) {
  return IsoLocalTime(at) + "," + std::to_string(address) + "," + std::to_string(param) + "," +
         FormatScale(value, dp) + "," + unit;
}

}  // namespace orlenta
