#include "app/Unit1.h"

#include <utility>

#include "controls/Fonts.h"
#include "ui/Support.h"
#include "protocol/convert.h"

namespace orlenta {

TForm1::TForm1(ApplyFn apply, QWidget* parent) : QDialog(parent), apply_(std::move(apply)) {
  // A .ui font has a height in points and one family; the dialog wants a pixel height
  // and the fallback families, set before the controls are made, as the window's is.
  setFont(UiFont(11));
  setupUi(this);
  for (QLabel* label : {Label1, Label2}) label->setFont(UiFont(13));
  // uic takes only the size of a form's geometry.
  move(328, 289);  // outer 211 x 143 with the frame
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
