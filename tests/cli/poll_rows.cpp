/*
 * Turns the lines poll prints back into PollRow fields that tests can compare. TextRow and CsvRow
 * each hold one anchored pattern and share Row, which matches and converts; All runs either of
 * them over a list, so TextRows and CsvRows differ in layout alone. A line that does not fit gives
 * nullopt from the one-line functions and a test failure from the list ones.
 */
#include "tests/cli/poll_rows.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace orlenta::clitest {
namespace {

// Local time to the millisecond, with the offset from UTC as +HH:MM.
const QString kTime = QStringLiteral(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d))");
// The inner group does not capture, so in both layouts the value stays group 3 and the unit group
// 4.
const QString kValue = QStringLiteral(R"((-?\d+(?:\.\d+)?))");

std::optional<PollRow> Row(const QRegularExpression& layout, const std::string& line) {
  const QRegularExpressionMatch m = layout.match(QString::fromStdString(line));
  if (!m.hasMatch()) return std::nullopt;
  PollRow row;
  row.time_text = m.captured(1).toStdString();
  row.time = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
  row.param = m.captured(2).toInt();
  row.value_text = m.captured(3).toStdString();
  row.value = m.captured(3).toDouble();
  row.unit = m.captured(4).toStdString();
  // The pattern lets through digits such as month 13; the date conversion is what refuses them.
  if (!row.time.isValid()) return std::nullopt;
  return row;
}

template <typename Parse>
std::vector<PollRow> All(const std::vector<std::string>& lines, Parse parse) {
  std::vector<PollRow> rows;
  for (const std::string& line : lines) {
    const std::optional<PollRow> row = parse(line);
    // A bad line is reported and dropped, so the result can be shorter than the input and later
    // indices shift.
    EXPECT_TRUE(row.has_value()) << "not a row: '" << line << "'";
    if (row) rows.push_back(*row);
  }
  return rows;
}

}  // namespace

std::optional<PollRow> TextRow(const std::string& line) {
  static const QRegularExpression layout(QStringLiteral("^%1  ([1-3])  %2 (\\S+)$").arg(kTime, kValue));
  return Row(layout, line);
}

std::optional<PollRow> CsvRow(const std::string& line) {
  static const QRegularExpression layout(QStringLiteral("^%1,([1-3]),%2,([^,\\s]+)$").arg(kTime, kValue));
  return Row(layout, line);
}

std::vector<PollRow> TextRows(const std::vector<std::string>& lines) { return All(lines, TextRow); }
std::vector<PollRow> CsvRows(const std::vector<std::string>& lines) { return All(lines, CsvRow); }

std::vector<int> Params(const std::vector<PollRow>& rows) {
  std::vector<int> params;
  for (const PollRow& r : rows) params.push_back(r.param);
  return params;
}

}  // namespace orlenta::clitest
