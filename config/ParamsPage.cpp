#include "config/ParamsPage.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <array>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "config/Cp1251.h"
#include "config/ScaleFormat.h"
#include "controls/Fonts.h"
#include "link/Support.h"
#include "link/convert.h"
#include "link/float.h"
#include "link/reply.h"
#include "link/typeCMD.h"

namespace orlenta {
namespace {

// The unit selector's own list; the code sent and read is the position + 1.
const std::array<const char*, 15> kUnitEntries = {"В",  "А",   "Вт", "ВАР", "кВ",  "кА", "кВт", "кВАР",
                                                  "МВ", "МА", "МВт", "МВАР", "Hz", "mA", "mkA"};

QGroupBox* Group(QWidget* page, const QString& title, int left, int top, int width, int height) {
  auto* group = new QGroupBox(title, page);
  group->setGeometry(left, top, width, height);
  return group;
}

QLineEdit* Field(QWidget* group, int left, int top, int width, const QString& text, const QString& hint = {}) {
  auto* field = new QLineEdit(text, group);
  field->setGeometry(left, top, width, 21);
  if (!hint.isEmpty()) field->setToolTip(hint);
  return field;
}

// The captions are Label5 to Label14, after the readings page's Label1 to Label4.
void Caption(QWidget* group, int number, const QString& text, int left, int top, int width = 40) {
  auto* label = new QLabel(text, group);
  label->setObjectName(QStringLiteral("Label%1").arg(number));
  label->setFont(UiFont(13));
  label->setGeometry(left, top, width, 16);
}

QComboBox* Selector(QWidget* group, int left, int top, int width, const QStringList& entries, const QString& hint) {
  auto* box = new QComboBox(group);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems(entries);
  box->setCurrentIndex(-1);
  box->setGeometry(left, top, width, 21);
  box->setToolTip(hint);
  return box;
}

std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

TParamsPage::TParamsPage(const QIcon& read_icon, const QIcon& write_icon, QWidget* parent) : QWidget(parent) {
  GroupBox1 = Group(this, QStringLiteral("Сетевой адрес"), 8, 8, 113, 81);
  Edit2 = Field(GroupBox1, 8, 16, 65, QString());
  BitBtn3 = AddButton(GroupBox1, 80, 16, read_icon, &TParamsPage::BitBtn3Click);
  BitBtn4 = AddButton(GroupBox1, 80, 48, write_icon, &TParamsPage::BitBtn4Click);

  GroupBox4 = Group(this, QStringLiteral("Характеристики параметра"), 128, 8, 161, 97);
  Caption(GroupBox4, 5, QStringLiteral("Пар. №"), 8, 16, 52);
  Caption(GroupBox4, 6, QStringLiteral("Шкала"), 8, 40, 52);
  Caption(GroupBox4, 7, QStringLiteral("Ед. изм."), 8, 64, 52);
  Edit8 = Field(GroupBox4, 64, 16, 25, QStringLiteral("1"), QStringLiteral("Номер параметра"));
  Edit7 = Field(GroupBox4, 64, 40, 41, QStringLiteral("2007"),
                QStringLiteral("Шкала прибора (4 цифры с разделителем \".\" например 173.2)"));
  // The key filter stops typed characters; the validator also stops pasted text.
  Edit7->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), Edit7));
  Edit7->installEventFilter(this);
  QStringList units;
  for (const char* unit : kUnitEntries) units << QString::fromUtf8(unit);
  ei1 = Selector(GroupBox4, 64, 64, 57, units, QStringLiteral("Единица измерения"));
  BitBtn7 = AddButton(GroupBox4, 128, 24, read_icon, &TParamsPage::BitBtn7Click);
  BitBtn8 = AddButton(GroupBox4, 128, 56, write_icon, &TParamsPage::BitBtn8Click);

  GroupBox7 = Group(this, QStringLiteral("Уставки"), 304, 16, 153, 81);
  Caption(GroupBox7, 8, QStringLiteral("min"), 8, 16, 30);
  Caption(GroupBox7, 9, QStringLiteral("max"), 8, 48, 30);
  Caption(GroupBox7, 10, QStringLiteral("%"), 64, 16, 14);
  Caption(GroupBox7, 11, QStringLiteral("%"), 64, 48, 14);
  Edit12 = Field(GroupBox7, 40, 16, 25, QString(),
                 QStringLiteral("Уставка при принижении которой шкала мигает (задается в % от шкалы прибора, "
                                "спецзаказ) "));
  Edit11 = Field(GroupBox7, 40, 48, 25, QString(),
                 QStringLiteral("Уставка при привышении которой шкала мигает (задается в % от шкалы прибора 0-120%)"));
  BitBtn13 = AddButton(GroupBox7, 80, 16, read_icon, &TParamsPage::BitBtn13Click);
  BitBtn15 = AddButton(GroupBox7, 80, 48, read_icon, &TParamsPage::BitBtn15Click);
  BitBtn14 = AddButton(GroupBox7, 112, 16, write_icon, &TParamsPage::BitBtn14Click);
  BitBtn16 = AddButton(GroupBox7, 112, 48, write_icon, &TParamsPage::BitBtn16Click);

  GroupBox5 = Group(this, QStringLiteral("Яркость"), 8, 112, 113, 81);
  TrackBar1 = new QSlider(Qt::Vertical, GroupBox5);
  TrackBar1->setRange(0, 2);
  TrackBar1->setPageStep(1);
  TrackBar1->setInvertedAppearance(true);  // position 0 at the top
  TrackBar1->setTickPosition(QSlider::TicksRight);
  TrackBar1->setTickInterval(1);
  TrackBar1->setGeometry(12, 16, 45, 57);
  TrackBar1->setToolTip(QStringLiteral("Яркость индикатора"));
  BitBtn9 = AddButton(GroupBox5, 80, 16, read_icon, &TParamsPage::BitBtn9Click);
  BitBtn10 = AddButton(GroupBox5, 80, 48, write_icon, &TParamsPage::BitBtn10Click);

  GroupBox3 = Group(this, QStringLiteral("Серийный номер"), 136, 112, 145, 97);
  Caption(GroupBox3, 12, QStringLiteral("№"), 8, 16, 30);
  Caption(GroupBox3, 13, QStringLiteral("Год"), 8, 40, 30);
  Caption(GroupBox3, 14, QStringLiteral("Пар."), 8, 64, 30);
  Edit3 = Field(GroupBox3, 40, 16, 41, QStringLiteral("12000"), QStringLiteral("Серийный номер прибора"));
  Edit4 = Field(GroupBox3, 40, 40, 41, QStringLiteral("2007"), QStringLiteral("Год выпуска"));
  Edit5 = Field(GroupBox3, 40, 64, 41, QStringLiteral("1"), QStringLiteral("Количество измеряемых параметров"));
  BitBtn5 = AddButton(GroupBox3, 88, 16, read_icon, &TParamsPage::BitBtn5Click);

  GroupBox8 = Group(this, QStringLiteral("Аналоговый выход"), 304, 112, 113, 81);
  ComboBox1 = Selector(GroupBox8, 8, 24, 97, {QStringLiteral("Номинальный"), QStringLiteral("Удвоенный")},
                       QStringLiteral("Уровень выходного сигнала (Спецзаказ)"));
  BitBtn17 = AddButton(GroupBox8, 8, 48, read_icon, &TParamsPage::BitBtn17Click);
  BitBtn18 = AddButton(GroupBox8, 40, 48, write_icon, &TParamsPage::BitBtn18Click);

  GroupBox6 = Group(this, QStringLiteral("Дополнительная информация"), 0, 232, 529, 73);
  Edit9 = Field(GroupBox6, 8, 16, 513, QString(),
                QStringLiteral("Дополнителная информация о приборе (текст 64 символа)"));
  BitBtn11 = AddButton(GroupBox6, 8, 40, read_icon, &TParamsPage::BitBtn11Click);
  BitBtn12 = AddButton(GroupBox6, 40, 40, write_icon, &TParamsPage::BitBtn12Click);

  // The designer names, by which the layout test finds every control.
  const std::pair<QObject*, const char*> names[] = {
      {GroupBox1, "GroupBox1"}, {GroupBox4, "GroupBox4"}, {GroupBox7, "GroupBox7"}, {GroupBox5, "GroupBox5"},
      {GroupBox3, "GroupBox3"}, {GroupBox8, "GroupBox8"}, {GroupBox6, "GroupBox6"}, {Edit2, "Edit2"},
      {Edit8, "Edit8"},         {Edit7, "Edit7"},         {ei1, "ei1"},             {Edit12, "Edit12"},
      {Edit11, "Edit11"},       {TrackBar1, "TrackBar1"}, {Edit3, "Edit3"},         {Edit4, "Edit4"},
      {Edit5, "Edit5"},         {ComboBox1, "ComboBox1"}, {Edit9, "Edit9"},         {BitBtn3, "BitBtn3"},
      {BitBtn4, "BitBtn4"},     {BitBtn7, "BitBtn7"},     {BitBtn8, "BitBtn8"},     {BitBtn13, "BitBtn13"},
      {BitBtn14, "BitBtn14"},   {BitBtn15, "BitBtn15"},   {BitBtn16, "BitBtn16"},   {BitBtn9, "BitBtn9"},
      {BitBtn10, "BitBtn10"},   {BitBtn5, "BitBtn5"},     {BitBtn17, "BitBtn17"},   {BitBtn18, "BitBtn18"},
      {BitBtn11, "BitBtn11"},   {BitBtn12, "BitBtn12"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
}

QPushButton* TParamsPage::AddButton(QGroupBox* group, int left, int top, const QIcon& icon,
                                    void (TParamsPage::*handler)()) {
  auto* button = new QPushButton(icon, QString(), group);
  button->setGeometry(left, top, 25, 25);
  button->setIconSize(QSize(16, 16));
  connect(button, &QPushButton::clicked, this, Handler([this, handler] { (this->*handler)(); }));
  return button;
}

TQuery& TParamsPage::Query() const { return RequireQuery(); }

bool TParamsPage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Edit7 && e->type() == QEvent::KeyPress) return Edit7KeyPress(e);
  return QWidget::eventFilter(watched, e);
}

bool TParamsPage::Edit7KeyPress(QEvent* e) {
  const auto* key = static_cast<QKeyEvent*>(e);
  const QString text = key->text();
  // Keys that type nothing (arrows, Delete, Home...) are editing, not characters.
  if (text.isEmpty() || key->key() == Qt::Key_Delete) return false;
  const QChar ch = text.front();
  const bool allowed = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('.') ||
                       key->key() == Qt::Key_Backspace;
  return !allowed;  // true drops the key
}

void TParamsPage::SendRead(std::uint8_t command) {
  TQuery& q = Query();
  q.SetCommand(command);
  q.Send();
}

void TParamsPage::SendFieldByte(std::uint8_t command, const QLineEdit* field) {
  TQuery& q = Query();
  q.SetCommand(command);
  q.AddByte(LowByte(StrToInt(field->text().toStdString())));
  q.Send();
}

void TParamsPage::BitBtn3Click() { SendRead(ReadAddress); }

void TParamsPage::BitBtn4Click() {
  const std::int32_t address = StrToInt(Edit2->text().toStdString());
  TQuery& q = Query();
  q.SetCommand(WriteAddress);
  q.AddByte(LowByte(address));
  q.AddByte(LowByte(address >> 8));
  q.Send();
}

void TParamsPage::BitBtn7Click() { SendFieldByte(ReadParamInfo, Edit8); }

void TParamsPage::BitBtn8Click() {
  if (ei1->currentIndex() < 0) {
    ShowError(QStringLiteral("Неверно задана единица измерения"));
    return;
  }
  const std::string scale_text = Edit7->text().toStdString();
  const double scale = StrToFloat(scale_text);
  // A number beyond single precision has no wire form.
  if (std::fabs(scale) > FLT_MAX) throw EConvertError("'" + scale_text + "' is not a valid floating point value");
  std::uint8_t scale_bytes[4];
  FloatToBytes(scale_bytes, static_cast<float>(scale));
  const auto point = scale_text.find('.');
  const int pos = point == std::string::npos ? 5 : static_cast<int>(point) + 1;

  TQuery& q = Query();
  q.SetCommand(WriteParamInfo);
  q.AddByte(LowByte(StrToInt(Edit8->text().toStdString())));
  for (std::uint8_t b : scale_bytes) q.AddByte(b);
  q.AddByte(static_cast<std::uint8_t>(ei1->currentIndex() + 1));
  q.AddByte(static_cast<std::uint8_t>(pos - 2));
  q.Send();
}

void TParamsPage::BitBtn13Click() { SendRead(ReadMinSetpoint); }
void TParamsPage::BitBtn14Click() { SendFieldByte(WriteMinSetpoint, Edit12); }
void TParamsPage::BitBtn15Click() { SendRead(ReadMaxSetpoint); }
void TParamsPage::BitBtn16Click() { SendFieldByte(WriteMaxSetpoint, Edit11); }
void TParamsPage::BitBtn9Click() { SendRead(ReadBrightness); }

void TParamsPage::BitBtn10Click() {
  TQuery& q = Query();
  q.SetCommand(WriteBrightness);
  q.AddByte(static_cast<std::uint8_t>(TrackBar1->value()));
  q.Send();
}

void TParamsPage::BitBtn5Click() { SendRead(ReadSerial); }
void TParamsPage::BitBtn17Click() { SendRead(ReadOutputLevel); }

void TParamsPage::BitBtn18Click() {
  TQuery& q = Query();
  q.SetCommand(WriteOutputLevel);
  q.AddByte(static_cast<std::uint8_t>(ComboBox1->currentIndex()));  // none selected: -1 goes out as 255
  q.Send();
}

void TParamsPage::BitBtn11Click() { SendRead(ReadInfoText); }

void TParamsPage::BitBtn12Click() {
  // What goes out is what the field shows: a character the device cannot show is
  // replaced by "?" in the field as well as on the wire.
  const TEncoded whole = ToCp1251(Edit9->text());
  if (whole.Replaced > 0) Edit9->setText(FromCp1251(whole.Bytes));
  const QString text = (Edit9->text() + QString(kInfoTextLen, QLatin1Char(' '))).left(kInfoTextLen);
  const QByteArray bytes = ToCp1251(text).Bytes;
  TQuery& q = Query();
  q.SetCommand(WriteInfoText);
  for (char b : bytes) q.AddByte(static_cast<std::uint8_t>(b));
  q.Send();
}

void TParamsPage::AddressReply() { Edit2->setText(QString::number(ReplyAddress(RxFrame.data()))); }

void TParamsPage::BrightnessReply() { TrackBar1->setValue(ReplyByte(RxFrame.data()) % 3); }

void TParamsPage::ParamInfoReply() {
  const TParamInfoReply info = ReplyParamInfo(RxFrame.data());
  const int entry = info.Unit >= 1 && info.Unit <= static_cast<int>(kUnitEntries.size()) ? info.Unit - 1 : -1;
  ei1->setCurrentIndex(entry);
  if (entry < 0) ei1->setEditText(QString());
  dp_ = info.Dp;
  Edit7->setText(QString::fromStdString(FormatScale(info.Scale, dp_)));
}

void TParamsPage::InfoTextReply() {
  const QByteArray bytes(reinterpret_cast<const char*>(RxFrame.data() + 3), kInfoTextLen);
  const qsizetype end = bytes.indexOf('\0');
  Edit9->setText(FromCp1251(end < 0 ? bytes : bytes.left(end)));
}

void TParamsPage::SerialReply() {
  const TSerialReply serial = ReplySerial(RxFrame.data());
  Edit3->setText(QString::number(serial.Serial));
  Edit4->setText(QStringLiteral("20%1").arg(serial.YearLess2000, 2, 10, QLatin1Char('0')));
  Edit5->setText(QString::number(serial.ParamCount));
}

void TParamsPage::MinSetpointReply() { Edit12->setText(QString::number(ReplyByte(RxFrame.data()))); }
void TParamsPage::MaxSetpointReply() { Edit11->setText(QString::number(ReplyByte(RxFrame.data()))); }

void TParamsPage::OutputLevelReply() {
  const std::uint8_t level = ReplyByte(RxFrame.data());
  ComboBox1->setCurrentIndex(level < 2 ? level : -1);
  if (level >= 2) ComboBox1->setEditText(QString());
}

}  // namespace orlenta
