#pragma once
// The raised panel a row of digits sits on. A digit's repaint paints what lies under
// it first, and for a plain frame that means drawing the whole bevel again, clipped
// away to nothing, every time a value comes in. This panel draws its frame only when
// the area to paint reaches the frame.
//
// It also fills its face itself, with the window's colour, which is what showed
// through a see-through frame. Qt then paints a repaint inside the panel from the
// panel down, without going through the window and the page behind it first.

#include <QFrame>

class QPaintEvent;

namespace orlenta {

class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orlenta
