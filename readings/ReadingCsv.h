#pragma once
// One shown value as a line of CSV: the columns of a recording in the window
// and of `orlenta-cli poll --csv`, so that either file reads the same.

#include <QDateTime>
#include <cstdint>
#include <string>

namespace orlenta {

inline constexpr const char *kReadingCsvHeader = "time,param,value,unit";

// The time with its offset, the parameter's number, the value with the
// parameter's decimal point, the unit's label.
std::string ReadingCsvLine(const QDateTime &at, std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value);

}  // namespace orlenta
