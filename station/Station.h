#pragma once
// One line and what every front end keeps of it, with no widgets: the query object and
// the device link on it, what the traffic monitor shows of the line (every frame and the
// exchange counters), the values the readings cycle has shown (the trend chart's series
// and the CSV recording), the readings cycle's pause timer, and the settings of cfg.xml.
// The window and orlenta-cli each build one, as a service will; the window draws what it
// holds and forwards its controls to it.

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>

#include "link/DeviceLink.h"
#include "link/FineTimer.h"
#include "records/ExchangeStats.h"
#include "records/ReadingsRecorder.h"
#include "records/TrafficLog.h"
#include "records/TrendSeries.h"
#include "settings/SettingsFile.h"

namespace orlenta {

class TStation : public QObject {
  Q_OBJECT

 public:
  struct TOptions {
    // cfg.xml, read by LoadSettings and written by SaveSettings; none for a front end
    // that reads its settings its own way.
    QString SettingsFile;
    std::chrono::milliseconds ReplyTimeout = kReplyTimeout;
    // Whether the traffic monitor's frames and counters are kept: a front end that
    // shows no monitor leaves them out.
    bool KeepTraffic = true;
    // The line's clock (link/Clock.h); none for the system's.
    TClock* Clock = nullptr;
  };

  explicit TStation(TOptions options);
  ~TStation() override;
  TStation(const TStation&) = delete;
  TStation& operator=(const TStation&) = delete;

  // The query the window's pages and the readings cycle send through.
  TQuery& Query() { return query_; }

  // Reads cfg.xml (the Ports table, the monitor's place, then Port, Baud and Pause) and
  // puts the port and the speed on the link. Throws at the first error, with what was
  // read before it kept; the port is then left as it was.
  void LoadSettings();
  // Writes the settings with the port and speed in use; a failed save asks retry.
  void SaveSettings(const TSettingsFile::RetryQuestion& retry);

  // A value the readings cycle has shown: into the chart's series and, while one runs,
  // the recording. A recording that fails is stopped and told by RecordingFailed.
  void TakeShownValue(std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value);

 private:
  // Made before the link and gone after it: the link's worker reads it to the end.
  TQuery query_;

 public:
  // Made before the link, whose tap tells them, and kept from the start whether or not
  // a window shows them.
  TTrafficLog TrafficLog;
  TExchangeStats Stats;
  TDeviceLink Link;
  // The pause between polled values; it wakes ahead and sleeps the rest in place.
  TFineTimer PauseTimer;
  TTrendSeries Trend;
  TReadingsRecorder Recorder;
  TSettings Settings;

 signals:
  // The recording stopped on an error, in the recorder's words.
  void RecordingFailed(const QString& message);

 private:
  TSettingsFile settings_file_;
  bool keeps_traffic_;
};

}  // namespace orlenta
