#include "app/Unit1.h"

#include <utility>

#include "controls/Fonts.h"
#include "link/Support.h"
#include "link/convert.h"

namespace orlenta {
namespace {

QComboBox* EditableList(QWidget* parent, const QStringList& entries, int top) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems(entries);
  box->setCurrentIndex(-1);
  box->setGeometry(88, top, 73, 21);
  return box;
}

QLabel* FieldLabel(QWidget* parent, const QString& text, int top, int width) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(16, top, width, 16);
  label->setFont(UiFont(13));
  return label;
}

}  // namespace

TForm1::TForm1(ApplyFn apply, QWidget* parent) : QDialog(parent), apply_(std::move(apply)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setModal(true);
  setFont(UiFont(11));
  resize(203, 109);  // outer 211 x 143 with the frame
  move(328, 289);
  Label1 = FieldLabel(this, QStringLiteral("Порт"), 24, 33);
  ComboBox1 = EditableList(this,
                           {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
                            QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8")},
                           24);
  Label2 = FieldLabel(this, QStringLiteral("Скорость"), 56, 61);
  ComboBox2 = EditableList(this, {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                                  QStringLiteral("9600")},
                           56);
  // The designer names, by which the layout test finds every control.
  Label1->setObjectName(QStringLiteral("Label1"));
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  Label2->setObjectName(QStringLiteral("Label2"));
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
}

void TForm1::Fill(const TPortSettings& settings) {
  chosen_ = settings;
  ComboBox1->setEditText(QStringLiteral("COM%1").arg(settings.PortNum));
  ComboBox2->setEditText(QString::number(settings.BaudRate));
}

int TForm1::SelectedPort() const {
  // Typing an entry's text selects that entry, as picking it from the list does.
  const int current = ComboBox1->currentIndex();
  if (current >= 0 && ComboBox1->itemText(current) == ComboBox1->currentText()) return current;
  return ComboBox1->findText(ComboBox1->currentText(), Qt::MatchFixedString);
}

void TForm1::FormClose() {
  // The port is taken before the speed is read: a port picked when the speed is refused
  // stays taken for the next close.
  const int entry = SelectedPort();
  if (entry >= 0) chosen_.PortNum = entry + 1;
  chosen_.BaudRate = StrToInt(ComboBox2->currentText().toStdString());
  apply_(chosen_);
}

void TForm1::done(int result) {
  // Every way of closing runs the close handler; an error in it keeps the dialog open.
  if (RunHandler([this] { FormClose(); })) QDialog::done(result);
}

}  // namespace orlenta
