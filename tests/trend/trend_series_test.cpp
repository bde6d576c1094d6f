// The values behind the trend chart: kept per parameter in order, an hour at the most,
// a new unit or a clock set back restarting what no longer fits, saved as the CSV of
// `orlenta-cli poll --csv`; and what of them a line draws.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "tests/cli/poll_rows.h"
#include "records/TrendSeries.h"
#include "records/TrendThinning.h"

using namespace orlenta;

namespace {

constexpr qint64 kT0 = 1'716'192'000'000;  // 2024-05-20 08:00 UTC
constexpr qint64 kMinute = 60 * 1000;

QDateTime At(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// The tests check times and values apart, so that a failure shows which of the two went wrong.
std::vector<qint64> Times(const std::deque<TTrendPoint>& points) {
  std::vector<qint64> times;
  for (const TTrendPoint& p : points) times.push_back(p.Ms);
  return times;
}

std::vector<double> Values(const std::deque<TTrendPoint>& points) {
  std::vector<double> values;
  for (const TTrendPoint& p : points) values.push_back(p.Value);
  return values;
}

// getline drops the line ends and gives no extra empty string after a final newline, so the size
// is the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two parameters are added in turn to show that their points stay apart, while NewestMs and
// Revision cover the whole series: the newest time is parameter 3's, and four values make revision
// 4.
TEST(TrendSeries, KeepsEachParametersValuesInTheirOrderWithTheirUnit) {
  TTrendSeries series;
  series.AddValue(1, 1, "В", 230.5, At(kT0));
  series.AddValue(3, 2, "А", 1.25, At(kT0 + 100));
  series.AddValue(1, 1, "В", 229.75, At(kT0 + 200));
  series.AddValue(3, 2, "А", -0.5, At(kT0 + 300));
  EXPECT_EQ(Values(series.Points(1)), (std::vector<double>{230.5, 229.75}));
  EXPECT_EQ(Times(series.Points(1)), (std::vector<qint64>{kT0, kT0 + 200}));
  EXPECT_EQ(Values(series.Points(3)), (std::vector<double>{1.25, -0.5}));
  EXPECT_TRUE(series.Points(2).empty());
  EXPECT_EQ(series.Unit(1), "В");
  EXPECT_EQ(series.Unit(3), "А");
  EXPECT_EQ(series.NewestMs(), kT0 + 300);
  EXPECT_EQ(series.Revision(), 4u);
}

// A refused value must leave no trace: the revision stays 0 and there is no newest time. Points
// also has to take a number outside 1 to 3 and answer with an empty list.
TEST(TrendSeries, IgnoresParametersOutsideOneToThreeAndInvalidTimes) {
  TTrendSeries series;
  series.AddValue(0, 0, "В", 1, At(kT0));
  series.AddValue(4, 0, "В", 1, At(kT0));
  series.AddValue(255, 0, "В", 1, At(kT0));
  series.AddValue(1, 0, "В", 1, QDateTime());
  EXPECT_EQ(series.Revision(), 0u);
  EXPECT_FALSE(series.NewestMs().has_value());
  EXPECT_TRUE(series.Points(0).empty());
  EXPECT_TRUE(series.Points(4).empty());
}

struct CapCase {
  std::vector<qint64> offsets_ms;  // from kT0, in the order added
  std::vector<qint64> kept_ms;
};

class TrendSeriesCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(TrendSeriesCap, KeepsOneHourBehindTheNewestValue) {
  TTrendSeries series;
  for (qint64 offset : GetParam().offsets_ms) series.AddValue(2, 0, "Hz", 50, At(kT0 + offset));
  std::vector<qint64> kept;
  for (qint64 ms : Times(series.Points(2))) kept.push_back(ms - kT0);
  EXPECT_EQ(kept, GetParam().kept_ms);
}

// In the second case the limit lies at 60 min + 1 ms - 60 min = 1 ms, so the value at 0 goes and
// minute 30 stays. In the fourth, 90 * 1000 is minute 1.5, which puts minutes 2 and 3 after it and
// leaves 0 and 1.
INSTANTIATE_TEST_SUITE_P(Table, TrendSeriesCap,
                         ::testing::Values(
                             // Exactly an hour old is still kept; a millisecond more is not.
                             CapCase{{0, 30 * kMinute, 60 * kMinute}, {0, 30 * kMinute, 60 * kMinute}},
                             CapCase{{0, 30 * kMinute, 60 * kMinute + 1}, {30 * kMinute, 60 * kMinute + 1}},
                             // A long gap leaves only the newest.
                             CapCase{{0, kMinute, 2 * kMinute, 200 * kMinute}, {200 * kMinute}},
                             // The clock set back: what lies after the new time goes, the rest stays.
                             CapCase{{0, kMinute, 2 * kMinute, 3 * kMinute, 90 * 1000}, {0, kMinute, 90 * 1000}},
                             // The same moment twice keeps both, in the order they came.
                             CapCase{{0, 0}, {0, 0}}));

TEST(TrendSeries, TheCapHoldsOverManyValues) {
  TTrendSeries series;
  const qint64 every_ms = 100;
  // Three hours of values, ten a second: 3 * 3 600 000 / 100 = 108 000, so the cap has to drop old
  // values again and again.
  const qint64 count = 3 * TTrendSeries::kKeepMs / every_ms;
  for (qint64 i = 0; i < count; ++i) series.AddValue(1, 0, "В", static_cast<double>(i), At(kT0 + i * every_ms));
  // Both ends of the hour are kept, hence the extra one: 36 000 steps of 100 ms make 36 001
  // points.
  EXPECT_EQ(series.Points(1).size(), static_cast<std::size_t>(TTrendSeries::kKeepMs / every_ms + 1));
  EXPECT_EQ(series.Points(1).front().Ms, kT0 + (count - 1) * every_ms - TTrendSeries::kKeepMs);
  EXPECT_EQ(series.Points(1).back().Value, static_cast<double>(count - 1));
}

TEST(TrendSeries, ANewUnitStartsTheParametersLineAfresh) {
  TTrendSeries series;
  series.AddValue(1, 1, "В", 230, At(kT0));
  series.AddValue(2, 1, "А", 5, At(kT0));
  series.AddValue(1, 1, "В", 231, At(kT0 + 100));
  // Values in volts and kilovolts can't share one line, so 230 and 231 go and 0.23 is left alone.
  // Parameter 2 keeps its 5, as the restart concerns parameter 1 alone.
  series.AddValue(1, 2, "кВ", 0.23, At(kT0 + 200));
  EXPECT_EQ(Values(series.Points(1)), (std::vector<double>{0.23}));
  EXPECT_EQ(series.Unit(1), "кВ");
  EXPECT_EQ(Values(series.Points(2)), (std::vector<double>{5}));
}

// At kT0 + 50 parameter 3 was added first, yet its row follows parameter 1's: rows of equal time
// go by parameter number.
TEST(TrendSeries, CsvHoldsEveryPointInTimeOrderAsPollWritesIt) {
  TTrendSeries series;
  series.AddValue(3, 3, "А", 4.6, At(kT0 + 50));
  series.AddValue(1, 1, "В", 230.04, At(kT0));
  series.AddValue(1, 1, "В", 231, At(kT0 + 50));
  series.AddValue(3, 0, "А", -1.5, At(kT0 + 120));
  const std::vector<std::string> lines = Lines(series.CsvText());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "time,param,value,unit");
  const std::vector<clitest::PollRow> rows = clitest::CsvRows({lines.begin() + 1, lines.end()});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(clitest::Params(rows), (std::vector<int>{1, 1, 3, 3}));
  std::vector<std::string> values;
  std::vector<qint64> times;
  for (const clitest::PollRow& row : rows) {
    values.push_back(row.value_text + " " + row.unit);
    times.push_back(row.time.toMSecsSinceEpoch() - kT0);
  }
  // The second argument of AddValue sets the decimals as 3 minus itself: 1 gives 231.00, 0 gives
  // -1.500, and 3 gives none, so 4.6 is written rounded as 5.
  EXPECT_EQ(values, (std::vector<std::string>{"230.04 В", "231.00 В", "5 А", "-1.500 А"}));
  EXPECT_EQ(times, (std::vector<qint64>{0, 50, 50, 120}));
}

TEST(TrendSeries, SavesTheCsvToAFileOrSaysWhyNot) {
  TTrendSeries series;
  series.AddValue(2, 1, "Hz", 50.02, At(kT0));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath("trend.csv");
  series.SaveCsv(name);
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), series.CsvText());

  const QString impossible = dir.filePath("missing/trend.csv");
  try {
    series.SaveCsv(impossible);
    // Reached only when SaveCsv returns normally; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "no error for " << impossible.toStdString();
  } catch (const std::runtime_error& e) {
    // The reason after the colon can differ between systems, so the comparison stops at the colon.
    EXPECT_NE(std::string(e.what()).find("Cannot create file " + impossible.toStdString() + ": "), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(QFile::exists(impossible));
}

std::deque<TTrendPoint> Points(const std::vector<std::pair<qint64, double>>& points) {
  std::deque<TTrendPoint> out;
  for (const auto& [ms, value] : points) out.push_back({ms, value, 0});
  return out;
}

TEST(TrendThinning, FewPointsAreDrawnAsTheyAreWithinTheSpanBothEndsIncluded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Six points against 100 columns, so nothing is thinned; the NaN at 20 and the infinity at 30
  // lie inside the first two spans and must still be left out.
  const auto points = Points({{0, 1}, {10, 2}, {20, nan}, {30, -inf}, {40, 5}, {50, 6}});
  EXPECT_EQ(PointsToDraw(points, 10, 40, 100), (QList<QPointF>{{10, 2}, {40, 5}}));
  EXPECT_EQ(PointsToDraw(points, 0, 50, 100), (QList<QPointF>{{0, 1}, {10, 2}, {40, 5}, {50, 6}}));
  EXPECT_TRUE(PointsToDraw(points, 60, 90, 100).isEmpty());
  EXPECT_TRUE(PointsToDraw({}, 0, 90, 100).isEmpty());
}

TEST(TrendThinning, ManyPointsGiveEachColumnsLowestAndHighestSoThatSpikesShow) {
  std::deque<TTrendPoint> points;
  // One point per millisecond makes the index equal to the time, so points[54'321] is the point at
  // 54 321 ms.
  for (qint64 ms = 0; ms < 100'000; ++ms) points.push_back({ms, std::sin(ms / 1000.0), 0});
  // The sine stays within -1 to 1, so 40 and -40 stand out; drawing every n-th point or an average
  // could lose them.
  points[54'321].Value = 40;
  points[76'543].Value = -40;
  const int columns = 250;
  const QList<QPointF> drawn = PointsToDraw(points, 0, 99'999, columns);
  // 100 000 points over 250 columns are about 400 to a column, of which two at most are drawn: no
  // more than 500 in all.
  EXPECT_LE(drawn.size(), 2 * columns);
  EXPECT_GE(drawn.size(), columns);
  EXPECT_TRUE(drawn.contains(QPointF(54'321, 40)));
  EXPECT_TRUE(drawn.contains(QPointF(76'543, -40)));
  // A column's lowest and highest must come out in time order, not lowest first, or the line would
  // run backwards.
  for (int i = 1; i < drawn.size(); ++i) ASSERT_LE(drawn[i - 1].x(), drawn[i].x()) << i;
}

}  // namespace
