#pragma once
// One polled value as a CSV line: the form `orlenta-cli poll --csv` writes and the
// trend chart saves, so that both files open in the same spreadsheet the same way.

#include <QDateTime>
#include <cstdint>
#include <string>

namespace orlenta {

inline constexpr const char* kValueCsvHeader = "time,param,value,unit";
// The same with the meter's address, for a file that holds every meter of a line.
inline constexpr const char* kLineValueCsvHeader = "time,address,param,value,unit";

// The time with its offset (device/IsoTime.h), the parameter number, the value with
// the parameter's decimal-point code (protocol/scale_format.h) and the unit label.
std::string ValueCsvLine(const QDateTime& at, std::uint8_t param, std::uint8_t dp, double value,
                         const std::string& unit);
std::string LineValueCsvLine(const QDateTime& at, std::uint16_t address, std::uint8_t param, std::uint8_t dp,
                             double value, const std::string& unit);

}  // namespace orlenta
