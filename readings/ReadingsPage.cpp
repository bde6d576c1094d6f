#include "readings/ReadingsPage.h"

#include "controls/Fonts.h"
#include "readings/ReadingLook.h"

namespace orlenta {

TReadingsPage::TReadingsPage(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  // A .ui font has a height in points and one family; these want a pixel height and
  // the fallback families.
  Label4->setFont(UiFont(13));
  for (QLabel* unit : {Label1, Label2, Label3}) unit->setFont(UiFont(32));

  // Each row: the sign, then positions 1 to 4 from left to right.
  Rows.Rows = {{{Digit5, {Digit1, Digit3, Digit4, Digit2}, Label1},
                {Digit10, {Digit6, Digit8, Digit9, Digit7}, Label2},
                {Digit15, {Digit11, Digit13, Digit14, Digit12}, Label3}}};
  // The digits' pens and brushes are objects of their own, which a .ui cannot set.
  for (const TReadingRowControls& row : Rows.Rows) {
    SetUpReadingDigit(*row.Sign);
    for (TDigit* digit : row.Positions) SetUpReadingDigit(*digit);
  }
}

void TReadingsPage::SetButtonIcons(const QIcon& read_icon, const QIcon& stop_icon) {
  BitBtn1->setIcon(read_icon);
  BitBtn2->setIcon(stop_icon);
}

}  // namespace orlenta
