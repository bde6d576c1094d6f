// A polled value as the CSV line orlenta-cli and the trend chart write: the time with
// milliseconds and its offset, the parameter, the value laid out by its decimal-point
// code, the unit.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <limits>

#include "device/ValueCsv.h"

using namespace orlenta;

namespace {

struct LineCase {
  int offset_s;
  int param;
  int dp;
  double value;
  const char* unit;
  const char* line;
};

class ValueCsvLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ValueCsvLines, HoldTheTimeWithItsOffsetAndTheValueByItsPoint) {
  const LineCase& c = GetParam();
  const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 42), Qt::OffsetFromUTC, c.offset_s);
  EXPECT_EQ(ValueCsvLine(at, static_cast<std::uint8_t>(c.param), static_cast<std::uint8_t>(c.dp), c.value, c.unit),
            c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueCsvLines,
    ::testing::Values(LineCase{3 * 3600, 1, 1, 230.04, "В", "2024-03-05T14:07:09.042+03:00,1,230.04,В"},
                      LineCase{0, 2, 3, -12.6, "кА", "2024-03-05T14:07:09.042+00:00,2,-13,кА"},
                      LineCase{-(5 * 3600 + 30 * 60), 3, 0, 0.5, "Hz", "2024-03-05T14:07:09.042-05:30,3,0.500,Hz"},
                      LineCase{3600, 1, 2, std::numeric_limits<double>::quiet_NaN(), "C",
                               "2024-03-05T14:07:09.042+01:00,1,NAN,C"}));

}  // namespace
