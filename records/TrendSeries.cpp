#include "records/TrendSeries.h"

#include <QSaveFile>
#include <stdexcept>

#include "device/ValueCsv.h"

namespace orlenta {

void TTrendSeries::AddValue(std::uint8_t param, std::uint8_t dp, const QString& unit, double value,
                            const QDateTime& at) {
  if (param < 1 || param > kParams || !at.isValid()) return;
  TParamTrend& trend = params_[param - 1];
  const qint64 ms = at.toMSecsSinceEpoch();
  if (trend.Unit != unit) {
    trend.Points.clear();
    trend.Unit = unit;
  }
  while (!trend.Points.empty() && trend.Points.back().Ms > ms) trend.Points.pop_back();
  trend.Points.push_back({ms, value, dp});
  while (trend.Points.front().Ms < ms - kKeepMs) trend.Points.pop_front();
  ++revision_;
}

const std::deque<TTrendPoint>& TTrendSeries::Points(std::uint8_t param) const {
  static const std::deque<TTrendPoint> kNone;
  return param >= 1 && param <= kParams ? params_[param - 1].Points : kNone;
}

QString TTrendSeries::Unit(std::uint8_t param) const {
  return param >= 1 && param <= kParams ? params_[param - 1].Unit : QString();
}

std::optional<qint64> TTrendSeries::NewestMs() const {
  std::optional<qint64> newest;
  for (const TParamTrend& trend : params_)
    if (!trend.Points.empty() && (!newest || trend.Points.back().Ms > *newest)) newest = trend.Points.back().Ms;
  return newest;
}

std::string TTrendSeries::CsvText() const {
  std::string text = std::string(kValueCsvHeader) + "\n";
  // A merge of the three lines by time; at the same moment the lower parameter first.
  std::array<std::size_t, kParams> next{};
  for (;;) {
    int take = -1;
    for (int p = 0; p < kParams; ++p) {
      if (next[p] == params_[p].Points.size()) continue;
      if (take < 0 || params_[p].Points[next[p]].Ms < params_[take].Points[next[take]].Ms) take = p;
    }
    if (take < 0) return text;
    const TTrendPoint& point = params_[take].Points[next[take]++];
    text += ValueCsvLine(QDateTime::fromMSecsSinceEpoch(point.Ms), static_cast<std::uint8_t>(take + 1), point.Dp,
                         point.Value, params_[take].Unit.toStdString()) +
            "\n";
  }
}

void TTrendSeries::SaveCsv(const QString& file_name) const {
  QSaveFile file(file_name);
  const std::string text = CsvText();
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !file.commit())
    throw std::runtime_error("Cannot create file " + file_name.toStdString() + ": " + file.errorString().toStdString());
}

}  // namespace orlenta
