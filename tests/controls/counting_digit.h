#pragma once
// A digit that counts how often it is painted, and a way to show a window so that its
// paints can be counted.
//
// The digit repaints synchronously (QWidget::repaint), so on an exposed window a write
// that changes what is drawn paints once before it returns, and a write that changes
// nothing paints never, not even once the event loop has run. On a window not yet
// exposed a repaint only queues, which is why tests wait for the exposure first.

#include <QCoreApplication>
#include <QWidget>
#include <QtTest/QTest>

#include "controls/Digit.h"

namespace orlenta::testing {

class CountingDigit : public TDigit {
 public:
  using TDigit::TDigit;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    TDigit::paintEvent(event);
  }
};

// True once the window is on screen with everything queued for it painted.
inline bool ShowAndSettle(QWidget& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QCoreApplication::processEvents();
  return true;
}

}  // namespace orlenta::testing
