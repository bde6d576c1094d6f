#pragma once
// A profile's file on disk: read with the checks that keep a device node, a FIFO or a
// huge file from being taken for one, and written whole or not at all.

#include <QByteArray>
#include <QString>

#include "device/Profile.h"

namespace orlenta {

// The file's bytes; EProfileError when it is missing, not a regular file, too large to
// be a profile or cannot be opened.
QByteArray ReadProfileFile(const QString& name);

// Through a temporary file renamed into place; EProfileError when it cannot be made.
void SaveProfileFile(const QString& name, const TProfile& profile);

}  // namespace orlenta
