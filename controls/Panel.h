#pragma once
// The raised panel a row of digits sits on. A digit's repaint paints what lies under
// it first, and for a plain frame that means drawing the whole bevel again, clipped
// away to nothing, every time a value comes in. This panel draws its frame only when
// the area to paint reaches the frame.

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
