#include "config/ParamsPage.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <stdexcept>
#include <utility>

#include "config/Cp1251.h"
#include "protocol/scale_format.h"
#include "protocol/scale_wire.h"
#include "protocol/units.h"
#include "controls/Fonts.h"
#include "ui/Support.h"
#include "protocol/convert.h"
#include "protocol/frame.h"
#include "protocol/payload.h"
#include "protocol/reply.h"
#include "protocol/typeCMD.h"

namespace orlenta {
namespace {

std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

TParamsPage::TParamsPage(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  // A .ui font has a height in points and one family; the captions want a pixel height
  // and the fallback families.
  for (QLabel* caption : {Label5, Label6, Label7, Label8, Label9, Label10, Label11, Label12, Label13, Label14})
    caption->setFont(UiFont(13));
  // The key filter stops typed characters; the validator also stops pasted text. A .ui
  // holds no validator.
  Edit7->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), Edit7));
  Edit7->installEventFilter(this);
  // The unit list is data the command-line tool shares, so it is filled from there.
  for (const char* unit : kUnitEntries) ei1->addItem(QString::fromUtf8(unit));
  ei1->setCurrentIndex(-1);

  const std::pair<QPushButton*, void (TParamsPage::*)()> handlers[] = {
      {BitBtn3, &TParamsPage::BitBtn3Click},   {BitBtn4, &TParamsPage::BitBtn4Click},
      {BitBtn7, &TParamsPage::BitBtn7Click},   {BitBtn8, &TParamsPage::BitBtn8Click},
      {BitBtn13, &TParamsPage::BitBtn13Click}, {BitBtn14, &TParamsPage::BitBtn14Click},
      {BitBtn15, &TParamsPage::BitBtn15Click}, {BitBtn16, &TParamsPage::BitBtn16Click},
      {BitBtn9, &TParamsPage::BitBtn9Click},   {BitBtn10, &TParamsPage::BitBtn10Click},
      {BitBtn5, &TParamsPage::BitBtn5Click},   {BitBtn17, &TParamsPage::BitBtn17Click},
      {BitBtn18, &TParamsPage::BitBtn18Click}, {BitBtn11, &TParamsPage::BitBtn11Click},
      {BitBtn12, &TParamsPage::BitBtn12Click}};
  for (const auto& [button, handler] : handlers)
    connect(button, &QPushButton::clicked, this, Handler([this, handler = handler] {
              if (BeforeExchange) BeforeExchange();
              (this->*handler)();
            }));
}

void TParamsPage::SetButtonIcons(const QIcon& read_icon, const QIcon& write_icon) {
  for (QPushButton* button : {BitBtn3, BitBtn7, BitBtn13, BitBtn15, BitBtn9, BitBtn5, BitBtn17, BitBtn11})
    button->setIcon(read_icon);
  for (QPushButton* button : {BitBtn4, BitBtn8, BitBtn14, BitBtn16, BitBtn10, BitBtn18, BitBtn12})
    button->setIcon(write_icon);
}

TQuery& TParamsPage::Query() const { return RequireQuery(query_); }

bool TParamsPage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Edit7 && e->type() == QEvent::KeyPress) return Edit7KeyPress(e);
  return QWidget::eventFilter(watched, e);
}

bool TParamsPage::Edit7KeyPress(QEvent* e) {
  const auto* key = static_cast<QKeyEvent*>(e);
  // With Ctrl or Meta held a key is a shortcut (select all, copy, cut, undo, paste), not
  // a character; the validator still refuses pasted text that is no number.
  if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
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

void TParamsPage::SendPayload(std::uint8_t command, const TBytes& payload) {
  TQuery& q = Query();
  q.SetCommand(command);
  for (std::uint8_t b : payload) q.AddByte(b);
  q.Send();
}

void TParamsPage::BitBtn3Click() { SendRead(ReadAddress); }

void TParamsPage::BitBtn4Click() {
  const std::int32_t address = StrToInt(Edit2->text().toStdString());
  SendPayload(WriteAddress, AddressPayload(static_cast<std::uint16_t>(address)));
}

void TParamsPage::BitBtn7Click() { SendFieldByte(ReadParamInfo, Edit8); }

void TParamsPage::BitBtn8Click() {
  if (ei1->currentIndex() < 0) {
    ShowError(QStringLiteral("Неверно задана единица измерения"));
    return;
  }
  // The scale is read before the parameter's number: of two wrong fields, the scale's
  // error is the one told.
  const TScaleWire scale = ScaleToWire(Edit7->text().toStdString());
  const std::uint8_t param = LowByte(StrToInt(Edit8->text().toStdString()));
  SendPayload(WriteParamInfo, ParamInfoPayload(param, scale, static_cast<std::uint8_t>(ei1->currentIndex() + 1)));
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
  const std::string bytes = InfoTextPayload(whole.Bytes.toStdString());
  SendPayload(WriteInfoText, TBytes(bytes.begin(), bytes.end()));
}

void TParamsPage::AddressReply(TReplyBytes reply) { Edit2->setText(QString::number(ReplyAddress(reply.data()))); }

void TParamsPage::BrightnessReply(TReplyBytes reply) { TrackBar1->setValue(ReplyByte(reply.data()) % 3); }

void TParamsPage::ParamInfoReply(TReplyBytes reply) {
  const TParamInfoReply info = ReplyParamInfo(reply.data());
  // The unit selector's entries are the codes 1 up, in order.
  const int entry = info.Unit >= 1 && info.Unit <= ei1->count() ? info.Unit - 1 : -1;
  ei1->setCurrentIndex(entry);
  if (entry < 0) ei1->setEditText(QString());
  dp_ = info.Dp;
  Edit7->setText(QString::fromStdString(FormatScale(info.Scale, dp_)));
}

void TParamsPage::InfoTextReply(TReplyBytes reply) {
  Edit9->setText(FromCp1251(QByteArray::fromStdString(InfoTextOf(reply.data() + kDataStart, kInfoTextLen))));
}

void TParamsPage::SerialReply(TReplyBytes reply) {
  const TSerialReply serial = ReplySerial(reply.data());
  Edit3->setText(QString::number(serial.Serial));
  Edit4->setText(QStringLiteral("20%1").arg(serial.YearLess2000, 2, 10, QLatin1Char('0')));
  Edit5->setText(QString::number(serial.ParamCount));
}

void TParamsPage::MinSetpointReply(TReplyBytes reply) { Edit12->setText(QString::number(ReplyByte(reply.data()))); }
void TParamsPage::MaxSetpointReply(TReplyBytes reply) { Edit11->setText(QString::number(ReplyByte(reply.data()))); }

void TParamsPage::OutputLevelReply(TReplyBytes reply) {
  const std::uint8_t level = ReplyByte(reply.data());
  ComboBox1->setCurrentIndex(level < 2 ? level : -1);
  if (level >= 2) ComboBox1->setEditText(QString());
}

}  // namespace orlenta
