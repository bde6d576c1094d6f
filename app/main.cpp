#include "app/main.h"

#include <QCloseEvent>
#include <QFile>
#include <QFocusEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <utility>

#include "app/Icons.h"
#include "app/Unit1.h"
#include "config/ParamsPage.h"
#include "controls/Fonts.h"
#include "link/Support.h"
#include "readings/ReadingLook.h"
#include "link/convert.h"

namespace orlenta {
namespace {

constexpr int kToolBarHeight = 57;
constexpr int kToolButtonWidth = 66;
constexpr int kToolButtonHeight = 44;

// Picture numbers of the tool bar's image list.
constexpr int kPictureReadings = 25;
constexpr int kPictureParameters = 56;
constexpr int kPictureSetup = 57;
constexpr int kPictureHelp = 16;

QLabel* UnitLabel(QWidget* panel) {
  auto* label = new QLabel(panel);
  label->setGeometry(296, 56, 85, 38);
  label->setFont(UiFont(32));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
  label->setPalette(palette);
  return label;
}

QWidget* ReadingsPanel(QWidget* page, int top) {
  auto* panel = new QFrame(page);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(96, top, 385, 97);
  return panel;
}

QCheckBox* ParamCheckBox(QWidget* page, int top, const QString& caption, bool ticked) {
  auto* box = new QCheckBox(caption, page);
  box->setGeometry(24, top, 65, 17);
  box->setChecked(ticked);
  return box;
}

}  // namespace

Tz::Tz(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("z"));
  setWindowTitle(QString::fromLatin1(kAppTitle));
  setWindowIcon(IconApplication());
  setFont(UiFont(11));
  setAutoFillBackground(true);
  // The outer size is 550 x 470; the frame takes the rest.
  resize(542, 436);
  move(392, 197);

  imlMain.insert(kPictureReadings, IconReadings());
  imlMain.insert(kPictureParameters, IconParameters());
  imlMain.insert(kPictureSetup, IconSetup());
  imlMain.insert(kPictureHelp, IconHelp());

  BuildToolBar();
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  TabPok = new QWidget;
  TabPar = new TParamsPage;
  TabPar->SetButtonIcons(IconOpenFolder(), IconDiskette());
  PageControl1->addWidget(TabPok);
  PageControl1->addWidget(TabPar);
  BuildReadingsPage();
  PageControl1->setCurrentWidget(TabPar);

  TimerRepeat.setTimerType(Qt::PreciseTimer);
  // The designer names, by which the layout test finds every control.
  const std::pair<QObject*, const char*> names[] = {
      {GroupBox2, "GroupBox2"}, {EditAdr, "EditAdr"},   {ToolButton1, "ToolButton1"}, {ToolButton2, "ToolButton2"},
      {ToolButton3, "ToolButton3"}, {ToolButton4, "ToolButton4"}, {TabPok, "TabPok"}, {TabPar, "TabPar"},
      {BitBtn1, "BitBtn1"},     {BitBtn2, "BitBtn2"},   {Label4, "Label4"},           {Edit1, "Edit1"},
      {Panel1, "Panel1"},       {Panel2, "Panel2"},     {Panel3, "Panel3"},           {Label1, "Label1"},
      {Label2, "Label2"},       {Label3, "Label3"},     {CheckBox1, "CheckBox1"},     {CheckBox2, "CheckBox2"},
      {CheckBox3, "CheckBox3"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  for (std::size_t i = 1; i < Digit.size(); ++i) Digit[i]->setObjectName(QStringLiteral("Digit%1").arg(i));
}

Tz::~Tz() {
  // The worker reads the query: it ends before the query goes.
  Link.StopWorker();
  if (orlenta::Query == query_.get()) orlenta::Query = nullptr;
}

QToolButton* Tz::AddToolButton(int left, const QString& caption, int picture) {
  auto* button = new QToolButton(ToolBar1);
  button->setText(caption);
  button->setIcon(imlMain.value(picture));
  button->setIconSize(QSize(24, 24));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
  button->setFocusPolicy(Qt::NoFocus);  // pressing one must not end the edit of EditAdr
  button->setGeometry(left, 2, kToolButtonWidth, kToolButtonHeight);
  return button;
}

void Tz::BuildToolBar() {
  ToolBar1 = new QWidget(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  GroupBox2 = new QGroupBox(QStringLiteral("Номер прибора"), ToolBar1);
  GroupBox2->setGeometry(0, 2, 105, kToolButtonHeight);
  EditAdr = new QLineEdit(QStringLiteral("0"), GroupBox2);
  EditAdr->setGeometry(32, 19, 41, 21);
  EditAdr->installEventFilter(this);

  ToolButton1 = AddToolButton(105, QStringLiteral("Показания"), kPictureReadings);
  ToolButton2 = AddToolButton(105 + kToolButtonWidth, QStringLiteral("Параметры"), kPictureParameters);
  ToolButton3 = AddToolButton(105 + 2 * kToolButtonWidth, QStringLiteral("Настройка"), kPictureSetup);
  ToolButton4 = AddToolButton(105 + 3 * kToolButtonWidth, QStringLiteral("Помощь"), kPictureHelp);
  connect(ToolButton1, &QToolButton::clicked, this, Handler([this] { ToolButton1Click(); }));
  connect(ToolButton2, &QToolButton::clicked, this, Handler([this] { ToolButton2Click(); }));
  connect(ToolButton3, &QToolButton::clicked, this, Handler([this] { ToolButton3Click(); }));
}

void Tz::BuildReadingsPage() {
  BitBtn1 = new QPushButton(IconOpenFolder(), QStringLiteral("Чтение показаний"), TabPok);
  BitBtn1->setGeometry(96, 8, 129, 25);
  BitBtn2 = new QPushButton(IconStop(), QStringLiteral("Стоп"), TabPok);
  BitBtn2->setGeometry(232, 8, 65, 25);
  connect(BitBtn2, &QPushButton::clicked, this, Handler([this] { BitBtn2Click(); }));
  Label4 = new QLabel(QStringLiteral("Частота обновления"), TabPok);
  Label4->setGeometry(304, 8, 136, 16);
  Label4->setFont(UiFont(13));
  Edit1 = new QLineEdit(QStringLiteral("100"), TabPok);
  Edit1->setGeometry(448, 8, 33, 21);

  Panel1 = ReadingsPanel(TabPok, 40);
  Panel2 = ReadingsPanel(TabPok, 144);
  Panel3 = ReadingsPanel(TabPok, 248);
  Label1 = UnitLabel(Panel1);
  Label2 = UnitLabel(Panel2);
  Label3 = UnitLabel(Panel3);
  CheckBox1 = ParamCheckBox(TabPok, 80, QStringLiteral("Пар.1"), true);
  CheckBox2 = ParamCheckBox(TabPok, 184, QStringLiteral("Пар.2"), false);
  CheckBox3 = ParamCheckBox(TabPok, 288, QStringLiteral("Пар.3"), false);

  // Each row: the sign, then positions 1 to 4 from left to right, by digit number.
  const std::array<std::array<int, 5>, 3> digits_of_row = {{{5, 1, 3, 4, 2}, {10, 6, 8, 9, 7}, {15, 11, 13, 14, 12}}};
  const std::array<QWidget*, 3> panels = {Panel1, Panel2, Panel3};
  const std::array<QLabel*, 3> labels = {Label1, Label2, Label3};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t k = 0; k < 5; ++k) {
      auto* digit = new TDigit(panels[r]);
      SetUpReadingDigit(*digit);
      digit->move(16 + 56 * static_cast<int>(k), 8);
      Digit[digits_of_row[r][k]] = digit;
    }
    TReadingRowControls& row = Rows.Rows[r];
    row.Sign = Digit[digits_of_row[r][0]];
    for (std::size_t k = 0; k < 4; ++k) row.Positions[k] = Digit[digits_of_row[r][k + 1]];
    row.Unit = labels[r];
    labels[r]->raise();
  }

  Poller = new TReadingsPoller({{CheckBox1, CheckBox2, CheckBox3}, Edit1, {Label1, Label2, Label3}, &TimerRepeat},
                               [this](std::uint8_t row) { Rows.ClearRow(row); },
                               [this](std::uint8_t row, std::uint8_t dp, double value) { Rows.ShowValue(row, dp, value); },
                               this);
  connect(BitBtn1, &QPushButton::clicked, this, Handler([this] { Poller->BitBtn1Click(); }));
  connect(&TimerRepeat, &QTimer::timeout, this, Handler([this] { Poller->TimerRepeatTimer(); }));
  connect(this, &Tz::TrafficStopped, Poller, &TReadingsPoller::Stop);
}

void Tz::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ToolBar1->setGeometry(0, 0, width(), kToolBarHeight);
  PageControl1->setGeometry(0, kToolBarHeight, width(), height() - kToolBarHeight);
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
