#pragma once
// Times as orlenta-cli and the trend chart write them: ISO 8601 with milliseconds and
// the offset written out, also where it is zero, so that a log from a site's local
// clock still says how it relates to UTC.

#include <QDateTime>
#include <string>

namespace orlenta {

std::string IsoLocalTime(const QDateTime& time);

}  // namespace orlenta
