#include "app/main.h"

#include <QCloseEvent>
#include <QFile>
#include <QFocusEvent>
#include <QLocale>
#include <QMessageBox>
#include <utility>

#include "app/Icons.h"
#include "app/Unit1.h"
#include "config/ParamsPage.h"
#include "controls/Fonts.h"
#include "link/Support.h"
#include "link/convert.h"

namespace orlenta {
namespace {

// Picture numbers of the tool bar's image list.
constexpr int kPictureReadings = 25;
constexpr int kPictureParameters = 56;
constexpr int kPictureSetup = 57;
constexpr int kPictureHelp = 16;

}  // namespace

Tz::Tz(QWidget* parent) : QWidget(parent) {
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
  SetUpReadings();
  TimerRepeat.setTimerType(Qt::PreciseTimer);
}

Tz::~Tz() {
  // The worker reads the query: it ends before the query goes.
  Link.StopWorker();
  if (orlenta::Query == query_.get()) orlenta::Query = nullptr;
}

void Tz::SetUpToolBar() {
  imlMain.insert(kPictureReadings, IconReadings());
  imlMain.insert(kPictureParameters, IconParameters());
  imlMain.insert(kPictureSetup, IconSetup());
  imlMain.insert(kPictureHelp, IconHelp());
  const std::pair<QToolButton*, int> pictures[] = {{ToolButton1, kPictureReadings},
                                                   {ToolButton2, kPictureParameters},
                                                   {ToolButton3, kPictureSetup},
                                                   {ToolButton4, kPictureHelp}};
  for (const auto& [button, picture] : pictures) button->setIcon(imlMain.value(picture));

  // The number is taken when the field loses the focus; the tool buttons take none
  // (main.ui), so pressing one does not end the edit.
  EditAdr->installEventFilter(this);
  connect(ToolButton1, &QToolButton::clicked, this, Handler([this] { ToolButton1Click(); }));
  connect(ToolButton2, &QToolButton::clicked, this, Handler([this] { ToolButton2Click(); }));
  connect(ToolButton3, &QToolButton::clicked, this, Handler([this] { ToolButton3Click(); }));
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

  TReadingRows& rows = TabPok->Rows;
  Poller = new TReadingsPoller(
      {{CheckBox1, CheckBox2, CheckBox3}, Edit1, {Label1, Label2, Label3}, &TimerRepeat},
      [&rows](std::uint8_t row) { rows.ClearRow(row); },
      [&rows](std::uint8_t row, std::uint8_t dp, double value) { rows.ShowValue(row, dp, value); }, this);
  connect(BitBtn1, &QPushButton::clicked, this, Handler([this] { Poller->BitBtn1Click(); }));
  connect(BitBtn2, &QPushButton::clicked, this, Handler([this] { BitBtn2Click(); }));
  connect(&TimerRepeat, &QTimer::timeout, this, Handler([this] { Poller->TimerRepeatTimer(); }));
  connect(this, &Tz::TrafficStopped, Poller, &TReadingsPoller::Stop);
}

bool Tz::event(QEvent* e) {
  // Start-up runs at the first activation only; a box or the port dialog closing
  // activates the window again.
  if (e->type() == QEvent::WindowActivate && !activated_) {
    activated_ = true;
    const bool handled = QWidget::event(e);
    RunHandler([this] { FormActivate(); });
    return handled;
  }
  return QWidget::event(e);
}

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

void Tz::FormActivate() {
  QLocale::setDefault(QLocale::c());
  query_ = std::make_unique<TQuery>();
  orlenta::Query = query_.get();
  InitCommands();
  Link.Start(*query_);
  RouteReplies();
  TabPar->ComboBox1->setCurrentIndex(0);  // "Номинальный"

  settings_doc_.Load(QString::fromLatin1(kSettingsFile));
  main_ = FirstChild(settings_doc_.DocumentElement(), "Main");
  if (!main_) throw ESettingsError(std::string(kSettingsFile) + ": the root element holds no element Main");
  ReadPortsTable();
  Settings.PortNum = StrToInt(AttributeText(main_, "Port"));
  Settings.BaudRate = StrToInt(AttributeText(main_, "Baud"));
  Settings.PollPause = StrToInt(AttributeText(main_, "Pause"));
  Link.ComPort.SetBaud(Settings.BaudRate);
  Link.ComPort.SetComNumber(static_cast<std::uint16_t>(Settings.PortNum & 0xFFFF));
  Edit1->setText(QString::fromStdString(IntToStr(Settings.PollPause)));
}

void Tz::RouteReplies() {
  TReplyRoutes routes;
  routes.AddressReply = [this] { TabPar->AddressReply(); };
  routes.BrightnessReply = [this] { TabPar->BrightnessReply(); };
  routes.ParamInfoPageReply = [this] { TabPar->ParamInfoReply(); };
  routes.InfoTextReply = [this] { TabPar->InfoTextReply(); };
  routes.SerialReply = [this] { TabPar->SerialReply(); };
  routes.MinSetpointReply = [this] { TabPar->MinSetpointReply(); };
  routes.MaxSetpointReply = [this] { TabPar->MaxSetpointReply(); };
  routes.OutputLevelReply = [this] { TabPar->OutputLevelReply(); };
  routes.Mode = [this] { return Poller->Mode; };
  routes.ValueReply = [this] { Poller->ValueReply(); };
  routes.ParamInfoReply = [this] { Poller->ParamInfoReply(); };
  routes.ExchangeFailed = [this] { Poller->Stop(); };
  Link.SetRoutes(std::move(routes));
}

void Tz::ReadPortsTable() {
  // <Ports><Port Number="3" Device="/dev/ttyUSB0"/></Ports>: which device a COM number
  // opens. An entry without a usable number or device is passed over.
  for (pugi::xml_node port : FirstChild(settings_doc_.DocumentElement(), "Ports").children("Port")) {
    const std::string device = AttributeText(port, "Device");
    try {
      const std::int32_t number = StrToInt(AttributeText(port, "Number"));
      if (number > 0 && number <= 0xFFFF && !device.empty())
        Link.ComPort.Ports().Map(number, QString::fromStdString(device));
    } catch (const EConvertError&) {
    }
  }
}

void Tz::FormClose() {
  Settings.PollPause = StrToInt(Edit1->text().toStdString());
  SaveSettings();
}

void Tz::SaveSettings() {
  const QString file_name = QString::fromLatin1(kSettingsFile);
  // Start-up found nothing to write into. A file that is there but was not usable
  // is kept beside the new one, so nothing the user had is lost.
  const bool keep_old_file = !main_ && QFile::exists(file_name);
  if (!main_) {
    settings_doc_.Xml().reset();
    pugi::xml_node declaration = settings_doc_.Xml().append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    main_ = settings_doc_.Xml().append_child("Orlenta").append_child("Main");
    // Zeros would make a file that opens no port at the next start: the settings were
    // never loaded, so write what the port component really uses.
    if (Settings.PortNum == 0) Settings.PortNum = Link.ComPort.ComNumber();
    if (Settings.BaudRate == 0) Settings.BaudRate = Link.ComPort.Baud();
  }
  SetAttribute(main_, "Port", IntToStr(Settings.PortNum));
  SetAttribute(main_, "Baud", IntToStr(Settings.BaudRate));
  SetAttribute(main_, "Pause", IntToStr(Settings.PollPause));
  bool backed_up = !keep_old_file;
  for (;;) {
    try {
      if (!backed_up) {
        const QString backup = file_name + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(file_name, backup)) throw ESettingsError("Cannot create file " + backup.toStdString());
        backed_up = true;
      }
      settings_doc_.Save(file_name);
      return;
    } catch (const ESettingsError& e) {
      // Closing without the settings must be the user's choice, not a trap.
      QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kAppTitle),
                      StandardErrorText(QString::fromUtf8(e.what())), QMessageBox::Retry | QMessageBox::Close, this);
      box.setInformativeText(QStringLiteral("Настройки не сохранены. Повторить запись или закрыть без сохранения?"));
      if (box.exec() != QMessageBox::Retry) return;
    }
  }
}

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
  StopTraffic();
  if (!form1_) return;
  form1_->Fill({Settings.PortNum, Settings.BaudRate});
  form1_->exec();
  const TPortSettings chosen = form1_->Chosen();
  Settings.PortNum = chosen.PortNum;
  Settings.BaudRate = chosen.BaudRate;
}

void Tz::ApplyPort(const TPortSettings& port) {
  Link.ComPort.SetBaud(port.BaudRate);
  Link.ComPort.SetComNumber(static_cast<std::uint16_t>(port.PortNum & 0xFFFF));
}

void Tz::BitBtn2Click() { StopTraffic(); }

void Tz::EditAdrExit() {
  const std::int32_t address = StrToInt(EditAdr->text().toStdString());
  if (query_) query_->Adr = static_cast<std::uint16_t>(address & 0xFFFF);
}

}  // namespace orlenta
