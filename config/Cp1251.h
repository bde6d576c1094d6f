#pragma once
// Text to and from code page 1251, the device's character set, for the Qt side; the
// code page itself is protocol/cp1251.h, shared with the simulated device.

#include <QByteArray>
#include <QString>

namespace orlenta {

struct TEncoded {
  QByteArray Bytes;
  int Replaced = 0;  // characters the code page has no byte for, sent as "?"
};

// One byte per UTF-16 unit; a unit with no byte in the code page becomes "?".
TEncoded ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);

}  // namespace orlenta
