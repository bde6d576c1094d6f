#pragma once
// The values behind the trend chart: for each parameter 1 to 3 its unit and the points
// of the last hour, oldest first. Kept by the program from its start, whether or not
// the chart's window is open; the window only shows them.

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace orlenta {

struct TTrendPoint {
  qint64 Ms;        // since the epoch
  double Value;     // as the device sent it, NaN and infinities included
  std::uint8_t Dp;  // the parameter's decimal-point code when the value came
};

class TTrendSeries {
 public:
  static constexpr std::uint8_t kParams = 3;
  // How far back a parameter's points reach behind its newest one; older ones go.
  static constexpr qint64 kKeepMs = 60 * 60 * 1000;

  // Parameters other than 1 to 3 and invalid times are ignored. A unit other than the
  // parameter's one starts its line afresh: values in two units share no axis. A time
  // before the parameter's newest point (the clock was set back) drops the points
  // after it, so that a line always runs forward.
  void AddValue(std::uint8_t param, std::uint8_t dp, const QString& unit, double value,
                const QDateTime& at = QDateTime::currentDateTime());

  // Oldest first; empty for a parameter without values or outside 1 to 3.
  const std::deque<TTrendPoint>& Points(std::uint8_t param) const;
  QString Unit(std::uint8_t param) const;
  // The time of the newest point of all parameters; none while nothing is held.
  std::optional<qint64> NewestMs() const;
  // Grows with every value taken, so that a view can tell whether it is behind.
  std::uint64_t Revision() const { return revision_; }

  // Every point held, in time order, under the header of `orlenta-cli poll --csv`.
  std::string CsvText() const;
  // Written whole or not at all; throws with the reason when the file cannot be made.
  void SaveCsv(const QString& file_name) const;

 private:
  struct TParamTrend {
    QString Unit;
    std::deque<TTrendPoint> Points;
  };

  std::array<TParamTrend, kParams> params_;
  std::uint64_t revision_ = 0;
};

}  // namespace orlenta
