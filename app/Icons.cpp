/*
 * Paints the window, tool bar and button pictures at run time with QPainter. Each public function
 * passes a painting lambda to Draw, which runs it once for every pixmap size and gathers the
 * results in one QIcon. Each run gets a new painter, so a lambda sets the pens and brushes it
 * needs itself. Shapes cover what was drawn before them, so the order of the calls is the stacking
 * order.
 */
#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace orlenta {
namespace {

// Every picture is drawn on a 24 x 24 design grid and rendered at the sizes asked for.
QIcon Draw(const std::function<void(QPainter&)>& paint) {
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One grid unit becomes 2 pixels at size 48 and two thirds of a pixel at size 16, so the
    // lambdas need not know the size.
    p.scale(size / 24.0, size / 24.0);
    paint(p);
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The half coordinates centre a one-unit pen on a grid cell: an edge at 2.5 covers 2 to 3 and
// stays sharp at size 24. The blue brush is still set on return, so callers choose their own
// before drawing on.
void Window(QPainter& p) {
  p.setPen(QPen(QColor(40, 40, 90), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 3.5, 16, 14));
  p.setBrush(QColor(30, 60, 160));
  p.drawRect(QRectF(2.5, 3.5, 16, 3));
}

}  // namespace

QIcon IconReadings() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 1.5, 11, 14));
    // The front sheet lies 3 units left of and below the back one, which stays visible only along
    // its top and right.
    p.drawRect(QRectF(3.5, 4.5, 11, 14));
    p.setPen(QPen(Qt::gray, 1));
    for (double y : {8.5, 11.5, 14.5}) p.drawLine(QPointF(5.5, y), QPointF(12.5, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 0));
    QPainterPath arrow;
    arrow.moveTo(16, 10);
    arrow.lineTo(20, 10);
    arrow.lineTo(20, 16);
    arrow.lineTo(23, 16);
    arrow.lineTo(18, 23);
    arrow.lineTo(13, 16);
    arrow.lineTo(16, 16);
    arrow.closeSubpath();
    p.drawPath(arrow);
  });
}

QIcon IconParameters() {
  return Draw([](QPainter& p) {
    Window(p);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(230, 180, 40));
    QPainterPath pen;
    pen.moveTo(10, 20);
    pen.lineTo(20, 8);
    pen.lineTo(23, 11);
    pen.lineTo(13, 23);
    pen.lineTo(9, 23.5);
    pen.closeSubpath();
    p.drawPath(pen);
  });
}

QIcon IconSetup() {
  return Draw([](QPainter& p) {
    Window(p);
    p.setPen(QPen(QColor(110, 70, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 22), QPointF(18, 12));  // hammer handle
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 100));
    p.save();
    p.translate(18.5, 11.5);
    p.rotate(-48);
    // The rectangle is centred on the moved origin, so it turns about its own middle. Without the
    // save and restore around it the wrench would be shifted and turned too.
    p.drawRect(QRectF(-4.5, -2, 9, 4));  // hammer head
    p.restore();
    p.setPen(QPen(QColor(120, 120, 130), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 14), QPointF(22, 22));  // wrench
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The jaw
    // runs from 30 to 270 degrees, which leaves a 120 degree gap at the lower right.
    p.drawArc(QRectF(11, 11, 5, 5), 30 * 16, 240 * 16);
  });
}

QIcon IconMonitor() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(20, 30, 40));
    p.drawRect(QRectF(1.5, 3.5, 21, 14));
    p.drawLine(QPointF(12, 17.5), QPointF(12, 20.5));
    p.drawLine(QPointF(7, 20.5), QPointF(17, 20.5));
    p.setPen(QPen(QColor(60, 220, 60), 1.5));
    p.drawLine(QPointF(4, 8), QPointF(17, 8));
    p.drawLine(QPointF(14, 5.5), QPointF(17, 8));
    p.setPen(QPen(QColor(240, 200, 40), 1.5));
    p.drawLine(QPointF(7, 13), QPointF(20, 13));
    p.drawLine(QPointF(7, 13), QPointF(10, 10.5));
  });
}

QIcon IconService() {
  return Draw([](QPainter& p) {
    // A spanner across a gauge: the tools beside the readings.
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    p.setPen(QPen(QColor(200, 40, 40), 1.5));
    p.drawLine(QPointF(9, 9), QPointF(13, 5));
    p.setPen(QPen(QColor(90, 90, 100), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 21), QPointF(19, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 100));
    p.drawEllipse(QRectF(16, 8, 7, 7));
    p.setBrush(Qt::white);
    // The jaw is a white box painted over the upper right of the disc, so it must come after the
    // disc.
    p.drawRect(QRectF(19, 8, 4, 3));
  });
}

QIcon IconHelp() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    QPainterPath pointer;
    pointer.moveTo(3, 2);
    pointer.lineTo(3, 17);
    pointer.lineTo(6.5, 13.5);
    pointer.lineTo(9, 19);
    pointer.lineTo(11, 18);
    pointer.lineTo(8.5, 12.5);
    pointer.lineTo(13, 12.5);
    pointer.closeSubpath();
    p.drawPath(pointer);
    QFont font;
    // The font size is in grid units as well, since the painter is scaled: 15 gives 10 pixels at
    // size 16 and 30 at size 48.
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(30, 60, 200));
    p.drawText(QRectF(11, 6, 13, 18), Qt::AlignCenter, QStringLiteral("?"));
  });
}

QIcon IconOpenFolder() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(240, 200, 60));
    p.drawRect(QRectF(2.5, 6.5, 17, 13));
    p.drawRect(QRectF(2.5, 4.5, 7, 2));
    p.setBrush(QColor(255, 225, 100));
    QPainterPath flap;
    flap.moveTo(5.5, 10.5);
    flap.lineTo(22.5, 10.5);
    flap.lineTo(19.5, 19.5);
    // The flap shares the folder's bottom edge, while its top edge is moved 3 units to the right,
    // which makes it look open.
    flap.lineTo(2.5, 19.5);
    flap.closeSubpath();
    p.drawPath(flap);
  });
}

QIcon IconStop() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(QColor(210, 20, 20), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
    // The bar ends about 7.8 units from the centre. The ring, of radius 8.5 and 3 wide, begins at
    // 7, so the two join.
    p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
  });
}

QIcon IconDiskette() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(QColor(20, 20, 60), 1));
    p.setBrush(QColor(40, 70, 160));
    QPainterPath body;
    body.moveTo(3.5, 3.5);
    body.lineTo(18.5, 3.5);
    body.lineTo(20.5, 5.5);
    body.lineTo(20.5, 20.5);
    body.lineTo(3.5, 20.5);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(7.5, 3.5, 9, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 12.5, 11, 8));
  });
}

QIcon IconApplication() {
  return Draw([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 3, 3);
    p.setBrush(QColor(0, 200, 0));
    const QRectF bars[] = {{7, 3, 8, 2}, {5, 5, 2, 6}, {15, 5, 2, 6}, {7, 11, 8, 2},
                           {5, 13, 2, 6}, {15, 13, 2, 6}, {7, 19, 8, 2}};
    for (const QRectF& bar : bars) p.drawRect(bar);
    p.drawEllipse(QRectF(18, 18.5, 2.5, 2.5));
  });
}

}  // namespace orlenta
