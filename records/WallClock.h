#pragma once
// The local time of day as the traffic table shows it: "HH:mm:ss.zzz".
//
// Asking the system for the local time looks the time zone up anew every time (a file
// status call and more), and the table takes a few hundred rows a second at the
// fastest; so the hours, minutes and seconds are worked out once for each second and
// only the milliseconds for each row.

#include <QString>
#include <QtGlobal>
#include <limits>

namespace orlenta {

class TWallClock {
 public:
  QString Now();
  QString At(qint64 msecs_since_epoch);

 private:
  qint64 second_ = std::numeric_limits<qint64>::min();
  QString second_text_;  // "HH:mm:ss." of second_
};

}  // namespace orlenta
