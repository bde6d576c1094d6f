#pragma once
// The monitor's decoded view of one frame: each field named, with the CRC as sent and
// as computed over the bytes before it.

#include <QString>
#include <QStringList>

#include "records/TrafficRow.h"

namespace orlenta {

// Lines "field: value". A frame too short for a field leaves that field out; the bytes
// of a reply are read by the command of its request, as the reply check reads them.
QStringList DecodeFrame(const TTrafficRow& row);

}  // namespace orlenta
