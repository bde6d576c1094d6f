#include "config/Cp1251.h"

#include <string>

#include "protocol/cp1251.h"

namespace orlenta {

TEncoded ToCp1251(const QString& text) {
  // UTF-16 unit by unit, as the field has always been encoded: a character beyond
  // the BMP is two units the code page lacks and so shows as "??".
  std::u32string units;
  units.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar unit : text) units.push_back(unit.unicode());
  const TCp1251Text encoded = EncodeCp1251(units);
  return {QByteArray(encoded.Bytes.data(), static_cast<qsizetype>(encoded.Bytes.size())), encoded.Replaced};
}

QString FromCp1251(const QByteArray& bytes) {
  const std::string utf8 = Cp1251ToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace orlenta
