#include "records/WallClock.h"

#include <QDateTime>

namespace orlenta {

QString TWallClock::Now() { return At(QDateTime::currentMSecsSinceEpoch()); }

QString TWallClock::At(qint64 msecs_since_epoch) {
  // Floor division, so that a time before 1970 still splits into a second and 0..999 ms.
  qint64 second = msecs_since_epoch / 1000;
  qint64 millis = msecs_since_epoch % 1000;
  if (millis < 0) {
    --second;
    millis += 1000;
  }
  if (second != second_) {
    second_ = second;
    second_text_ = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("HH:mm:ss."));
  }
  return second_text_ + QStringLiteral("%1").arg(millis, 3, 10, QLatin1Char('0'));
}

}  // namespace orlenta
