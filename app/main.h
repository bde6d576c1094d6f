#pragma once
// The main window: tool bar, the two tab-less pages, start-up and shutdown.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/SettingsFile.h"
#include "link/DeviceLink.h"
#include "link/typeCMD.h"
#include "readings/Poller.h"
#include "readings/ReadingRow.h"

namespace orlenta {

class TForm1;
class TParamsPage;

class Tz : public QWidget {
  Q_OBJECT

 public:
  explicit Tz(QWidget* parent = nullptr);
  ~Tz() override;

  // The settings file, in the working directory.
  static constexpr const char* kSettingsFile = "cfg.xml";

  void SetForm1(TForm1* form) { form1_ = form; }

  void FormActivate();
  void FormClose();
  void ToolButton1Click();
  void ToolButton2Click();
  void ToolButton3Click();
  void BitBtn2Click();
  void EditAdrExit();
  // "Стоп", "Параметры" and "Настройка": no further tick, no reply awaited.
  void StopTraffic();

  // The query object once start-up has run, else null.
  TQuery* Query() { return Started() ? &query_ : nullptr; }
  bool Started() const { return Link.Started(); }

  TSettings Settings;

 private:
  // Made before the link and gone after it: the link's worker reads it to the end.
  TQuery query_;

 public:
  TDeviceLink Link;
  QTimer TimerRepeat;
  QMap<int, QIcon> imlMain;

  QWidget* ToolBar1;
  QGroupBox* GroupBox2;
  QLineEdit* EditAdr;
  QToolButton* ToolButton1;
  QToolButton* ToolButton2;
  QToolButton* ToolButton3;
  QToolButton* ToolButton4;
  QStackedWidget* PageControl1;
  QWidget* TabPok;
  TParamsPage* TabPar;

  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QLabel* Label4;
  QLineEdit* Edit1;
  QWidget* Panel1;
  QWidget* Panel2;
  QWidget* Panel3;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  // Digit[1] to Digit[15]; row n shows parameter n (see BuildReadingsPage).
  std::array<TDigit*, 16> Digit{};
  TReadingRows Rows;
  TReadingsPoller* Poller;

 signals:
  void TrafficStopped();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildToolBar();
  void BuildReadingsPage();
  QToolButton* AddToolButton(int left, const QString& caption, int picture);
  void RouteReplies();

  TSettingsFile settings_file_{QString::fromLatin1(kSettingsFile)};
  bool start_up_queued_ = false;
  TForm1* form1_ = nullptr;
};

}  // namespace orlenta
