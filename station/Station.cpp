#include "station/Station.h"

#include <QDateTime>

#include "protocol/units.h"

namespace orlenta {

TStation::TStation(TOptions options)
    : Link(query_, options.Clock ? *options.Clock : SystemClock(), options.ReplyTimeout),
      PauseTimer(Link.Clock()),
      settings_file_(std::move(options.SettingsFile)),
      keeps_traffic_(options.KeepTraffic) {
  if (keeps_traffic_) {
    Link.Tap().Subscribe(&TrafficLog);
    Link.Tap().Subscribe(&Stats);
  }
  PauseTimer.SetWakeAhead(kPauseWakeAhead);
}

TStation::~TStation() {
  if (keeps_traffic_) {
    Link.Tap().Unsubscribe(&Stats);
    Link.Tap().Unsubscribe(&TrafficLog);
  }
}

void TStation::LoadSettings() {
  settings_file_.Load(Settings, Link.ComPort.Ports());
  Link.ComPort.SetBaud(Settings.BaudRate);
  Link.ComPort.SetComNumber(static_cast<std::uint16_t>(Settings.PortNum & 0xFFFF));
}

void TStation::SaveSettings(const TSettingsFile::RetryQuestion& retry) {
  settings_file_.Save(Settings, Link.ComPort.ComNumber(), Link.ComPort.Baud(), retry);
}

void TStation::TakeShownValue(std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value) {
  // The time of day on the line's clock, so that the chart and the recording agree with
  // each other and with the line's time.
  const qint64 at_ms = Link.Clock().WallMs();
  try {
    // The recording's time is local only while one runs: the time zone is looked up then.
    if (Recorder.Recording())
      Recorder.Record(QDateTime::fromMSecsSinceEpoch(at_ms, Qt::LocalTime), param, dp, unit, value);
  } catch (const ERecordingError& e) {
    emit RecordingFailed(QString::fromUtf8(e.what()));
  }
  // The chart needs no local time: the time zone is not looked up for every value.
  Trend.AddValue(param, dp, QString::fromStdString(UnitLabel(unit)), value,
                 QDateTime::fromMSecsSinceEpoch(at_ms, Qt::UTC));
}

}  // namespace orlenta
