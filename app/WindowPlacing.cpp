/*
 * Translates between a live window and its stored place, correcting the place for the screens
 * present now.
 */
#include "app/WindowPlacing.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace orlenta {
namespace {

// The available area of the screen the place lies on, or of the screen nearest
// to it.
QRect ScreenAreaFor(const QRect &wanted) {
  QRect best;
  qint64 best_distance = -1;
  for (const QScreen *screen : QGuiApplication::screens()) {
    const QRect area = screen->availableGeometry();
    if (area.intersects(wanted)) return area;
    const QPoint d = area.center() - wanted.center();
    // Squared distances between centres are enough for comparing; 64 bits keep the squares from
    // overflowing.
    const qint64 distance = static_cast<qint64>(d.x()) * d.x() + static_cast<qint64>(d.y()) * d.y();
    if (best_distance < 0 || distance < best_distance) {
      best = area;
      best_distance = distance;
    }
  }
  // Without screens the rectangle is invalid, and the caller then skips the correction.
  return best;
}

}  // namespace

TWindowPlace PlaceOf(const QWidget &window, std::vector<int> columns) {
  return {window.x(), window.y(), window.width(), window.height(), std::move(columns)};
}

void PutInPlace(QWidget &window, const TWindowPlace &place) {
  QRect wanted(place.X, place.Y, place.Width, place.Height);
  const QRect area = ScreenAreaFor(wanted);
  if (area.isValid()) {
    // Shrinking comes first so that the upper limits of the clamps below cannot fall under the
    // lower ones.
    wanted.setWidth(std::min(wanted.width(), area.width()));
    wanted.setHeight(std::min(wanted.height(), area.height()));
    // A partly visible window is not moved. With an area from 0 to 1919 and a width of 500, x 3000
    // becomes 1420.
    if (!area.intersects(wanted))
      wanted.moveTo(std::clamp(wanted.x(), area.left(), area.right() - wanted.width() + 1),
                    std::clamp(wanted.y(), area.top(), area.bottom() - wanted.height() + 1));
  }
  window.resize(wanted.size());
  window.move(wanted.topLeft());
}

}  // namespace orlenta
