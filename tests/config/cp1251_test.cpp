// The page's code page adapter against Qt's own windows-1251 codec (ICU), which it
// replaced: the field must show and send exactly what it did before.
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include "config/Cp1251.h"

using namespace orlenta;

namespace {

constexpr const char* kIcuName = "windows-1251";

// What ToCp1251 did with ICU: a fresh encoder for every UTF-16 unit, and "?" for a
// unit that gave an error or not exactly one byte.
TEncoded IcuUnitByUnit(const QString& text) {
  TEncoded out;
  for (const QChar unit : text) {
    QStringEncoder encoder(kIcuName);
    const QByteArray byte = encoder.encode(QStringView(&unit, 1));
    if (encoder.hasError() || byte.size() != 1) {
      out.Bytes.append('?');
      ++out.Replaced;
    } else {
      out.Bytes.append(byte);
    }
  }
  return out;
}

class AgainstIcu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QStringEncoder(kIcuName).isValid()) GTEST_SKIP() << "this Qt has no " << kIcuName << " to compare with";
  }
};

TEST_F(AgainstIcu, EveryByteReadsAsBefore) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) {
    const QByteArray one(1, static_cast<char>(b));
    EXPECT_EQ(FromCp1251(one), QStringDecoder(kIcuName).decode(one)) << "byte " << b;
    all.append(one);
  }
  // All in one text as well: nothing read before may change how a byte reads.
  EXPECT_EQ(FromCp1251(all), QStringDecoder(kIcuName).decode(all));
  EXPECT_EQ(FromCp1251(all).size(), 256);
}

TEST_F(AgainstIcu, EveryUtf16UnitWritesAsBefore) {
  for (int u = 0; u <= 0xFFFF; ++u) {
    const QString unit(QChar(static_cast<char16_t>(u)));
    const TEncoded now = ToCp1251(unit);
    const TEncoded before = IcuUnitByUnit(unit);
    ASSERT_EQ(now.Bytes, before.Bytes) << "U+" << std::hex << u;
    ASSERT_EQ(now.Replaced, before.Replaced) << "U+" << std::hex << u;
  }
}

// A character beyond the BMP is two UTF-16 units; the field showed one "?" for each.
TEST_F(AgainstIcu, TextsWithSurrogatesWriteAsBefore) {
  const QString pair = QString::fromUcs4(U"Щит 😀 №2");
  const QString lone_high = QStringLiteral("a") + QChar(char16_t(0xD83D)) + QStringLiteral("b");
  const QString lone_low = QString(QChar(char16_t(0xDE00))) + QStringLiteral("Я");
  for (const QString& text : {pair, lone_high, lone_low}) {
    const TEncoded now = ToCp1251(text);
    const TEncoded before = IcuUnitByUnit(text);
    EXPECT_EQ(now.Bytes, before.Bytes) << text.toStdString();
    EXPECT_EQ(now.Replaced, before.Replaced) << text.toStdString();
  }
  EXPECT_EQ(ToCp1251(pair).Bytes, QByteArray("\xD9\xE8\xF2 ?? \xB9" "2"));
  EXPECT_EQ(ToCp1251(pair).Replaced, 2);
}

}  // namespace
