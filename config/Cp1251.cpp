#include "config/Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <stdexcept>

namespace orlenta {
namespace {

constexpr const char* kCodePage = "windows-1251";

// Qt knows the code page through ICU; a Qt built without ICU does not, and then the
// device text cannot be handled at all, which must not pass unnoticed.
void RequireValid(bool valid) {
  if (!valid) throw std::runtime_error("This build of Qt cannot convert text to code page 1251.");
}

}  // namespace

TEncoded ToCp1251(const QString& text) {
  TEncoded out;
  // Character by character, so that one the code page lacks costs exactly one "?".
  for (const QChar ch : text) {
    QStringEncoder encoder(kCodePage);
    RequireValid(encoder.isValid());
    const QByteArray byte = encoder.encode(QStringView(&ch, 1));
    if (encoder.hasError() || byte.size() != 1) {
      out.Bytes.append('?');
      ++out.Replaced;
    } else {
      out.Bytes.append(byte);
    }
  }
  return out;
}

QString FromCp1251(const QByteArray& bytes) {
  QStringDecoder decoder(kCodePage);
  RequireValid(decoder.isValid());
  return decoder.decode(bytes);
}

}  // namespace orlenta
