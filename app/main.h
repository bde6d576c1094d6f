#pragma once
// The main window: tool bar, the two tab-less pages, start-up and shutdown. The tool
// bar, the page control and its two pages are in main.ui; they are the window's public
// members, by their designer names.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/PortSettings.h"
#include "link/DeviceLink.h"
#include "link/FineTimer.h"
#include "monitor/MonitorWindow.h"
#include "overview/LineOverview.h"
#include "protocol/typeCMD.h"
#include "readings/Poller.h"
#include "records/ExchangeStats.h"
#include "records/ReadingsRecorder.h"
#include "records/TrafficLog.h"
#include "records/TrendSeries.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"
#include "station/Station.h"
#include "trend/TrendWindow.h"

// The window's controls, made by uic from app/main.ui.
#include "ui_main.h"

namespace orlenta {

class TForm1;

class Tz : public QWidget, public Ui::Tz {
  Q_OBJECT

 public:
  // The settings file is cfg.xml in the working folder unless another is named
  // (settings/SettingsLocation.h).
  explicit Tz(QWidget* parent = nullptr, const QString& settings_file = QString::fromLatin1(kSettingsFileName))
      : Tz(parent, settings_file, SystemClock()) {}
  // On the line's clock given (link/Clock.h): a test's, on which time passes when told.
  Tz(QWidget* parent, const QString& settings_file, TClock& clock);
  ~Tz() override;

  void SetForm1(TForm1* form) { form1_ = form; }

  void FormActivate();
  void FormClose();
  void ToolButton1Click();
  void ToolButton2Click();
  void ToolButton3Click();
  void BitBtn2Click();
  void EditAdrExit();
  // Puts the port dialog's choice on the port; throws when the port refuses it.
  void ApplyPort(const TPortSettings& port);
  // "Стоп", "Параметры" and "Настройка": no further tick, no reply awaited.
  void StopTraffic();

  // The "Сервис" menu's entries. Each stops traffic first, as "Настройка" does, and
  // tells in its own boxes of what goes wrong; only a port that refuses a speed throws.
  // "Поиск приборов…": the answer double-clicked becomes the device number and the
  // port's speed, kept in cfg.xml at shutdown.
  void FindDevices();
  // "Сохранить конфигурацию прибора…": the meter at the device number into a profile.
  void SaveDeviceProfile();
  // "Записать конфигурацию в прибор…": a profile into the meter at the device number;
  // when its address is written, the device number follows it.
  void WriteDeviceProfile();

  // "Монитор" (and Ctrl+M): opens the traffic monitor, or raises it when it is open.
  void ToolButton5Click();
  TMonitorWindow* Monitor() const { return monitor_.get(); }

  // "Сервис": the tools beside the readings, in the menu of the tool bar's sixth button.
  QMenu* ServiceMenu;
  QAction* ActionTrend;
  QAction* ActionRecord;
  // "График показаний" (and Ctrl+G): opens the trend chart, or raises it when it is open.
  void ActionTrendClick();
  TTrendWindow* TrendWindow() const { return trend_.get(); }
  // "Запись в CSV…": asks for the file and starts, or stops a recording under way.
  void ActionRecordClick();
  // Starts recording into this file; throws, and does not start, when it cannot be made.
  void StartRecording(const QString& file_name);
  void StopRecording();
  QAction* ActionLineOverview;
  // "Обзор линии…" (and Ctrl+L): opens the line overview, or raises it when it is open.
  void ActionLineOverviewClick();
  TLineOverview* LineOverview() const { return overview_.get(); }
  // One line, one talker: the overview's polling stops before the window talks.
  void StopLineOverview();

  // The query object once start-up has run, else null.
  TQuery* Query() { return Started() ? &Station.Query() : nullptr; }
  bool Started() const { return Link.Started(); }

  // The window's line with what is kept of it; the window draws it and forwards to it.
  TStation Station;
  // Its parts by the names the window has always given them.
  TReadingsRecorder& Recorder;
  // The values the chart shows, kept from the program's start whether or not its
  // window is open.
  TTrendSeries& Trend;
  TSettings& Settings;
  // What the traffic monitor shows, kept from the program's start whether or not its
  // window is open.
  TTrafficLog& TrafficLog;
  TExchangeStats& Stats;
  TDeviceLink& Link;
  TFineTimer& TimerRepeat;  // the pause between polled values
  QMap<int, QIcon> imlMain;

  // The readings controls that start-up, shutdown and the tests reach through the
  // window; they are TabPok's.
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QLineEdit* Edit1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  TReadingsPoller* Poller;

 signals:
  void TrafficStopped();
  // A value just drawn on the digits of row `param`, with its decimal point and unit
  // code: what the recording and the chart take, nothing more and nothing else.
  void ValueShown(std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetUpToolBar();
  void SetUpServiceMenu();
  void SetUpReadings();
  void RouteReplies();
  // The speeds of the port dialog's list, which the search may tick.
  std::vector<int> PortDialogSpeeds() const;
  // The device number field and the query's address, as EditAdrExit takes them.
  void TakeAddress(std::uint16_t address);

  bool start_up_queued_ = false;
  TForm1* form1_ = nullptr;
  std::unique_ptr<TMonitorWindow> monitor_;
  std::unique_ptr<TTrendWindow> trend_;
  std::unique_ptr<TLineOverview> overview_;
};

}  // namespace orlenta
