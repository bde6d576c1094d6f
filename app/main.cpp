/*
 * Builds the main window and ties its pages, tool bar and menu to the station that holds the line.
 * The constructor makes the controls and the connections. The first show then queues FormActivate,
 * which starts the link, hands the query to both pages, routes the replies and loads the settings.
 * Polled values go from the link to the poller, onto the digits, and from there by ValueShown to
 * the station. The line has one talker at a time, so an action that needs it first stops whichever
 * of the overview and the window's own polling could be using it. Closing runs FormClose, and an
 * error there keeps the window open.
 */
#include "app/main.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLocale>
#include <QShortcut>
#include <utility>

#include "app/Icons.h"
#include "app/SettingsBox.h"
#include "app/Unit1.h"
#include "app/WindowPlacing.h"
#include "config/ParamsPage.h"
#include "controls/Fonts.h"
#include "service/ServiceActions.h"
#include "ui/LinkBoxes.h"
#include "ui/Support.h"
#include "protocol/convert.h"

namespace orlenta {
namespace {

// Picture numbers of the tool bar's image list.
constexpr int kPictureReadings = 25;
constexpr int kPictureParameters = 56;
constexpr int kPictureSetup = 57;
constexpr int kPictureHelp = 16;
constexpr int kPictureMonitor = 58;
constexpr int kPictureService = 59;

}  // namespace

// The reference members bind to parts of Station, so Station has to stay declared ahead of them in
// the class.
Tz::Tz(QWidget* parent, const QString& settings_file, TClock& clock)
    : QWidget(parent),
      Station({settings_file, kReplyTimeout, true, &clock}),
      Recorder(Station.Recorder),
      Trend(Station.Trend),
      Settings(Station.Settings),
      TrafficLog(Station.TrafficLog),
      Stats(Station.Stats),
      Link(Station.Link),
      TimerRepeat(Station.PauseTimer) {
  // What main.ui cannot hold: a pixel-height font with its fallback families (a .ui font
  // has points and one family), the position (uic takes only the size of a form's
  // geometry) and the pictures, which are drawn in code. The font comes before the
  // controls: a tool button with a style sheet keeps the font it is made with.
  setFont(UiFont(11));
  setupUi(this);
  setWindowIcon(IconApplication());
  // The outer size is 550 x 470; the frame takes the rest.
  move(392, 197);

  SetUpToolBar();
  TabPok->SetButtonIcons(IconOpenFolder(), IconStop());
  TabPar->SetButtonIcons(IconOpenFolder(), IconDiskette());
  // Runs after setupUi, because it copies the control pointers of TabPok, which does not exist
  // before.
  SetUpReadings();
}

// The tool windows are declared after Station, so they are destroyed before the link, trend and
// logs they were given, and before QWidget's destructor deletes the children that remain.
Tz::~Tz() = default;

void Tz::SetUpToolBar() {
  imlMain.insert(kPictureReadings, IconReadings());
  imlMain.insert(kPictureParameters, IconParameters());
  imlMain.insert(kPictureSetup, IconSetup());
  imlMain.insert(kPictureHelp, IconHelp());
  imlMain.insert(kPictureMonitor, IconMonitor());
  imlMain.insert(kPictureService, IconService());
  const std::pair<QToolButton*, int> pictures[] = {{ToolButton1, kPictureReadings},
                                                   {ToolButton2, kPictureParameters},
                                                   {ToolButton3, kPictureSetup},
                                                   {ToolButton4, kPictureHelp},
                                                   {ToolButton5, kPictureMonitor},
                                                   {ToolButton6, kPictureService}};
  for (const auto& [button, picture] : pictures) button->setIcon(imlMain.value(picture));

  // The number is taken when the field loses the focus; the tool buttons take none
  // (main.ui), so pressing one does not end the edit.
  EditAdr->installEventFilter(this);
  connect(ToolButton1, &QToolButton::clicked, this, Handler([this] { ToolButton1Click(); }));
  connect(ToolButton2, &QToolButton::clicked, this, Handler([this] { ToolButton2Click(); }));
  connect(ToolButton3, &QToolButton::clicked, this, Handler([this] { ToolButton3Click(); }));
  connect(ToolButton5, &QToolButton::clicked, this, Handler([this] { ToolButton5Click(); }));
  auto* monitor_key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+M")), this);
  connect(monitor_key, &QShortcut::activated, this, Handler([this] { ToolButton5Click(); }));
  SetUpServiceMenu();
}

void Tz::SetUpServiceMenu() {
  ServiceMenu = new QMenu(this);
  ActionTrend = ServiceMenu->addAction(QStringLiteral("График показаний"));
  ActionTrend->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
  // The shortcut works from the window, not only while the menu is open.
  addAction(ActionTrend);
  connect(ActionTrend, &QAction::triggered, this, Handler([this] { ActionTrendClick(); }));
  ActionRecord = ServiceMenu->addAction(QStringLiteral("Запись в CSV…"));
  connect(ActionRecord, &QAction::triggered, this, Handler([this] { ActionRecordClick(); }));
  ServiceMenu->addSeparator();
  // Each of these stops the traffic first, as "Настройка" does.
  const std::pair<const char*, void (Tz::*)()> line_tools[] = {
      {"Поиск приборов…", &Tz::FindDevices},
      {"Сохранить конфигурацию прибора…", &Tz::SaveDeviceProfile},
      {"Записать конфигурацию в прибор…", &Tz::WriteDeviceProfile}};
  for (const auto& [text, tool] : line_tools) {
    QAction* action = ServiceMenu->addAction(QString::fromUtf8(text));
    // The pairs sit in a local array, so the member pointer is copied into the lambda; a reference
    // to it would dangle once this method returns.
    connect(action, &QAction::triggered, this, Handler([this, tool = tool] { (this->*tool)(); }));
  }
  ServiceMenu->addSeparator();
  ActionLineOverview = ServiceMenu->addAction(QStringLiteral("Обзор линии…"));
  ActionLineOverview->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
  addAction(ActionLineOverview);
  connect(ActionLineOverview, &QAction::triggered, this, Handler([this] { ActionLineOverviewClick(); }));
  ToolButton6->setMenu(ServiceMenu);
  connect(this, &Tz::ValueShown, &Station, &TStation::TakeShownValue);
  connect(&Station, &TStation::RecordingFailed, this, [this](const QString& message) {
    // Recording is stopped first, so the menu text and the mark are already back to idle when the
    // box opens.
    StopRecording();
    // Told after the reply step that drew the value, not inside it.
    QMetaObject::invokeMethod(this, [message] { ShowStandardError(message); }, Qt::QueuedConnection);
  });
}

void Tz::SetUpReadings() {
  BitBtn1 = TabPok->BitBtn1;
  BitBtn2 = TabPok->BitBtn2;
  Edit1 = TabPok->Edit1;
  Label1 = TabPok->Label1;
  Label2 = TabPok->Label2;
  Label3 = TabPok->Label3;
  CheckBox1 = TabPok->CheckBox1;
  CheckBox2 = TabPok->CheckBox2;
  CheckBox3 = TabPok->CheckBox3;

  // The callbacks capture the page's own Rows through this reference, not the local name, so they
  // stay valid after this method returns for as long as the page lives.
  TReadingRows& rows = TabPok->Rows;
  Poller = new TReadingsPoller(
      {{CheckBox1, CheckBox2, CheckBox3}, Edit1, {Label1, Label2, Label3}, &TimerRepeat},
      [&rows](std::uint8_t row) { rows.ClearRow(row); },
      [this, &rows](std::uint8_t row, std::uint8_t dp, double value) {
        rows.ShowValue(row, dp, value);
        // Emitted after the drawing, with the unit taken from the characteristics the poller holds
        // for this row. Poller is read when a value arrives, so the callback must not run inside
        // the poller's constructor, before the pointer is assigned.
        emit ValueShown(row, dp, Poller->ParamInfos[row].Unit, value);
      },
      this);
  connect(BitBtn1, &QPushButton::clicked, this, Handler([this] {
            StopLineOverview();
            Poller->BitBtn1Click();
          }));
  connect(BitBtn2, &QPushButton::clicked, this, Handler([this] { BitBtn2Click(); }));
  connect(&TimerRepeat, &TFineTimer::timeout, this, Handler([this] { Poller->TimerRepeatTimer(); }));
  // StopTraffic ends the timer and the reception itself; the poller learns of it through this
  // signal.
  connect(this, &Tz::TrafficStopped, Poller, [this] { Poller->Stop(); });
}

void Tz::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Start-up runs once, when the window is first shown, whether or not a window
  // manager ever activates it. It is queued, so that a box it may show opens over a
  // window already on the screen, and it runs before any click that follows.
  if (start_up_queued_) return;
  // Set when the call is queued, not when it runs, so a second show event in between cannot queue
  // start-up twice.
  start_up_queued_ = true;
  QMetaObject::invokeMethod(this, [this] { RunHandler([this] { FormActivate(); }); }, Qt::QueuedConnection);
}

// The event is passed on whatever EditAdrExit does, so the field still finishes losing the focus
// when its number is refused.
bool Tz::eventFilter(QObject* watched, QEvent* e) {
  if (watched == EditAdr && e->type() == QEvent::FocusOut) RunHandler([this] { EditAdrExit(); });
  return QWidget::eventFilter(watched, e);
}

void Tz::closeEvent(QCloseEvent* e) {
  // An error in shutdown refuses the close; the user may correct it and close again.
  if (RunHandler([this] { FormClose(); }))
    e->accept();
  else
    e->ignore();
}

// The order matters: the query given to the pages is there only once the link has started, and the
// routes are set before the user can ask for anything. If LoadSettings throws, the pages are
// already connected and only the pause field is left unfilled.
void Tz::FormActivate() {
  QLocale::setDefault(QLocale::c());
  AttachWindowFrontEnd(Link);
  Link.Start();
  TabPar->SetQuery(&Station.Query());
  // The parameters page starts exchanges by itself, so it silences the overview through this hook.
  TabPar->BeforeExchange = [this] { StopLineOverview(); };
  Poller->SetQuery(&Station.Query());
  RouteReplies();
  TabPar->ComboBox1->setCurrentIndex(0);  // "Номинальный"

  Station.LoadSettings();
  Edit1->setText(QString::fromStdString(IntToStr(Settings.PollPause)));
}

void Tz::RouteReplies() {
  TReplyRoutes routes;
  // Turns a reader method of the parameters page into a route, so each line below names only the
  // method.
  const auto page = [this](void (TParamsPage::*reader)(TReplyBytes)) {
    return [this, reader](TReplyBytes reply) { (TabPar->*reader)(reply); };
  };
  routes.AddressReply = page(&TParamsPage::AddressReply);
  routes.BrightnessReply = page(&TParamsPage::BrightnessReply);
  // Characteristics have two readers: this route feeds the parameters page, ParamInfoReply further
  // down feeds the poller.
  routes.ParamInfoPageReply = page(&TParamsPage::ParamInfoReply);
  routes.InfoTextReply = page(&TParamsPage::InfoTextReply);
  routes.SerialReply = page(&TParamsPage::SerialReply);
  routes.MinSetpointReply = page(&TParamsPage::MinSetpointReply);
  routes.MaxSetpointReply = page(&TParamsPage::MaxSetpointReply);
  routes.OutputLevelReply = page(&TParamsPage::OutputLevelReply);
  // A function rather than a value, so that the poller's current mode is read at each call, not
  // the one it had at start-up.
  routes.Mode = [this] { return Poller->Mode; };
  routes.ValueReply = [this](TReplyBytes reply) { Poller->ValueReply(reply); };
  routes.ParamInfoReply = [this](TReplyBytes reply) { Poller->ParamInfoReply(reply); };
  routes.ExchangeFailed = [this] { Poller->Stop(); };
  Link.SetRoutes(std::move(routes));
}

// The pause is parsed first: text that is not a whole number throws before anything is saved, and
// closeEvent then refuses the close. If the monitor was never opened in this run, the place loaded
// from the settings is kept. The callback's answer true means another try at writing.
void Tz::FormClose() {
  Settings.PollPause = StrToInt(Edit1->text().toStdString());
  if (monitor_) Settings.MonitorPlace = PlaceOf(*monitor_, monitor_->ColumnWidths());
  Station.SaveSettings([this](const QString& error) { return AskRetrySettingsSave(error, this); });
}

// The timer goes first, so no tick can ask for another value once reception is closed. The line
// overview is not touched here; callers that need the whole line call StopLineOverview as well.
void Tz::StopTraffic() {
  TimerRepeat.stop();
  Link.StopReception();
  emit TrafficStopped();
}

void Tz::ToolButton1Click() { PageControl1->setCurrentWidget(TabPok); }

void Tz::ToolButton2Click() {
  PageControl1->setCurrentWidget(TabPar);
  StopTraffic();
}

void Tz::ToolButton3Click() {
  StopLineOverview();
  StopTraffic();
  if (!form1_) return;
  form1_->Fill({Settings.PortNum, Settings.BaudRate});
  form1_->exec();
  // The dialog closes only after ApplyPort has accepted its choice, so the settings take values
  // already on the port. Picking the third entry of the port list, index 2, gives PortNum 3.
  const TPortSettings chosen = form1_->Chosen();
  Settings.PortNum = chosen.PortNum;
  Settings.BaudRate = chosen.BaudRate;
}

void Tz::ApplyPort(const TPortSettings& port) {
  Link.ComPort.SetBaud(port.BaudRate);
  // Only the low 16 bits of the number are passed on: 3 stays 3, 65537 becomes 1.
  Link.ComPort.SetComNumber(static_cast<std::uint16_t>(port.PortNum & 0xFFFF));
}

void Tz::BitBtn2Click() { StopTraffic(); }

void Tz::ToolButton5Click() {
  if (!monitor_) {
    monitor_ = std::make_unique<TMonitorWindow>(TrafficLog, Stats, this);
    // The saved place is applied only when the window is made; later clicks raise the same window
    // where the user has put it.
    if (Settings.MonitorPlace) {
      PutInPlace(*monitor_, *Settings.MonitorPlace);
      monitor_->SetColumnWidths(Settings.MonitorPlace->Columns);
    }
  }
  monitor_->show();
  monitor_->raise();
  monitor_->activateWindow();
}

void Tz::ActionTrendClick() {
  if (!trend_) trend_ = std::make_unique<TTrendWindow>(Trend, this);
  trend_->show();
  trend_->raise();
  trend_->activateWindow();
}

void Tz::ActionRecordClick() {
  if (Recorder.Recording()) {
    StopRecording();
    return;
  }
  const QString file_name = QFileDialog::getSaveFileName(this, QStringLiteral("Запись в CSV"), QString(),
                                                         QStringLiteral("CSV (*.csv);;Все файлы (*)"));
  if (!file_name.isEmpty()) StartRecording(file_name);
}

void Tz::StartRecording(const QString& file_name) {
  // Comes first because it throws when the file cannot be made, which leaves the menu text and the
  // mark as they were.
  Recorder.Start(file_name);
  ActionRecord->setText(QStringLiteral("Остановить запись"));
  TabPok->RecordMark->setToolTip(QDir::toNativeSeparators(file_name));
  TabPok->RecordMark->show();
}

void Tz::StopRecording() {
  Recorder.Stop();
  ActionRecord->setText(QStringLiteral("Запись в CSV…"));
  TabPok->RecordMark->hide();
}

void Tz::FindDevices() {
  StopLineOverview();
  StopTraffic();
  if (!Started()) return;
  // The qualified name selects the free function; a bare FindDevices would be this method itself.
  const std::optional<TScanAnswer> chosen = orlenta::FindDevices(Link, PortDialogSpeeds(), this);
  if (!chosen) return;
  TakeAddress(chosen->Address);
  Settings.BaudRate = chosen->Baud;
  ApplyPort({Settings.PortNum, Settings.BaudRate});
}

std::vector<int> Tz::PortDialogSpeeds() const {
  std::vector<int> speeds;
  // The list's entries are read, not the text typed in the field. Without a port dialog the result
  // is empty.
  if (form1_)
    for (int i = 0; i < form1_->ComboBox2->count(); ++i) speeds.push_back(form1_->ComboBox2->itemText(i).toInt());
  return speeds;
}

void Tz::SaveDeviceProfile() {
  StopLineOverview();
  StopTraffic();
  if (Started()) orlenta::SaveDeviceProfile(Link, Station.Query().Adr, this);
}

void Tz::WriteDeviceProfile() {
  StopLineOverview();
  StopTraffic();
  if (!Started()) return;
  QStringList levels;
  for (int i = 0; i < TabPar->ComboBox1->count(); ++i) levels << TabPar->ComboBox1->itemText(i);
  const std::uint16_t address = orlenta::WriteDeviceProfile(Link, Station.Query().Adr, levels, this);
  // The returned address differs when the profile gave the meter a new one: after a change from 5
  // to 7, the field and the query both move to 7, and the next request reaches the same meter.
  if (address != Station.Query().Adr) TakeAddress(address);
}

void Tz::ActionLineOverviewClick() {
  if (!overview_) {
    // From now on the list is kept in cfg.xml, even while it is empty.
    Settings.LineMetersUsed = true;
    TLineOverviewHooks hooks;
    hooks.StopWindowTraffic = [this] { StopTraffic(); };
    // Asked for at each call, so a pause changed in the readings page applies to the overview too.
    hooks.Pause = [this] { return std::chrono::milliseconds(Poller->PauseMs()); };
    hooks.Speeds = [this] { return PortDialogSpeeds(); };
    hooks.OpenMeter = [this](std::uint16_t address) {
      TakeAddress(address);
      PageControl1->setCurrentWidget(TabPok);
      raise();
      activateWindow();
    };
    hooks.MetersChanged = [this](const std::vector<std::uint16_t>& addresses) { Settings.LineMeters = addresses; };
    overview_ = std::make_unique<TLineOverview>(Link, Settings.LineMeters.value_or(std::vector<std::uint16_t>{}),
                                                std::move(hooks), this);
    // Reads back the list the overview really holds. This also gives the optional a value when no
    // list was saved, even if it is empty.
    Settings.LineMeters = overview_->Meters();
  }
  overview_->show();
  overview_->raise();
  overview_->activateWindow();
}

void Tz::StopLineOverview() {
  // Does nothing until the overview has been opened once; afterwards it ends the polling and
  // leaves the window open.
  if (overview_) overview_->StopPolling();
}

// Setting the text raises no focus-out event, so EditAdrExit does not run and the query's address
// is set here directly. The query must exist, which is why FindDevices and WriteDeviceProfile test
// Started() first.
void Tz::TakeAddress(std::uint16_t address) {
  EditAdr->setText(QString::number(address));
  Station.Query().Adr = address;
}

void Tz::EditAdrExit() {
  // Parsed before the test for start-up, so text that is not a number is reported either way. The
  // address keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
  const std::int32_t address = StrToInt(EditAdr->text().toStdString());
  if (Started()) Station.Query().Adr = static_cast<std::uint16_t>(address & 0xFFFF);
}

}  // namespace orlenta
