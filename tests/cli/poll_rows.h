#pragma once
// The rows poll writes, as text ("TIME  N  VALUE UNIT") and as CSV ("TIME,N,VALUE,UNIT"),
// read back field by field; a row that does not have the layout is not one.

#include <QDateTime>
#include <optional>
#include <string>
#include <vector>

namespace orlenta::clitest {

inline constexpr const char* kCsvHeader = "time,param,value,unit";

struct PollRow {
  std::string time_text;  // ISO 8601 local time with milliseconds and offset
  QDateTime time;
  int param = 0;
  std::string value_text;
  double value = 0;
  std::string unit;
};

std::optional<PollRow> TextRow(const std::string& line);
std::optional<PollRow> CsvRow(const std::string& line);

// Every line a row, or the test fails naming the line.
std::vector<PollRow> TextRows(const std::vector<std::string>& lines);
std::vector<PollRow> CsvRows(const std::vector<std::string>& lines);

std::vector<int> Params(const std::vector<PollRow>& rows);

}  // namespace orlenta::clitest
