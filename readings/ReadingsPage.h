#pragma once
// The "Показания" page: the start and stop buttons, the pause between values, and three
// panels of digits, each showing one ticked parameter with its unit. The controls and
// their places are in ReadingsPage.ui; they are this page's public members, by their
// designer names, as the window and the tests reach them.

#include <QIcon>
#include <QWidget>

#include "readings/ReadingRow.h"

// The page's controls, made by uic from readings/ReadingsPage.ui.
#include "ui_ReadingsPage.h"

namespace orlenta {

class TReadingsPage : public QWidget, public Ui::TReadingsPage {
  Q_OBJECT

 public:
  explicit TReadingsPage(QWidget* parent = nullptr);
  // The pictures of "Чтение показаний" and "Стоп", which the window draws.
  void SetButtonIcons(const QIcon& read_icon, const QIcon& stop_icon);

  // Row n shows parameter n on the digits of Panel n.
  TReadingRows Rows;
};

}  // namespace orlenta
