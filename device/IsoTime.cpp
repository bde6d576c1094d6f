/*
 * Writes a time's own clock reading to the millisecond, followed by its UTC offset.
 */
#include "device/IsoTime.h"

#include <cstdlib>

namespace orlenta {

std::string IsoLocalTime(const QDateTime& time) {
  const int offset_min = time.offsetFromUtc() / 60;
  // The sign is written apart, because -30 minutes has 0 whole hours and must still give -00:30.
  const QString offset = QStringLiteral("%1%2:%3")
                             .arg(offset_min < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset_min) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset_min) % 60, 2, 10, QLatin1Char('0'));
  return (time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + offset).toStdString();
}

}  // namespace orlenta
