// The device's code page both ways, and the two readers of the info text (the page's
// and the command line's), against Qt's own windows-1251 codec and UTF-8 decoder.
//
// The input is read twice: as the bytes of a device text, and as text a person typed.
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "config/Cp1251.h"
#include "protocol/cp1251.h"
#include "protocol/frame.h"
#include "protocol/reply.h"
#include "protocol/utf8.h"
#include "tests/fuzz/fuzz_check.h"

using namespace orlenta;

namespace {

// Qt's character for each byte; 0x98 has none in Qt's table and is U+0098 on the device.
struct TCodePage {
  std::array<char32_t, 256> Chars{};
  std::map<char32_t, char> Bytes;

  TCodePage() {
    for (int b = 0; b < 256; ++b) {
      QStringDecoder decode("windows-1251");
      const char byte = static_cast<char>(b);
      const QString one = decode(QByteArrayView(&byte, 1));
      Chars[b] = b == 0x98 ? char32_t{0x98} : one.front().unicode();
      Bytes[Chars[b]] = byte;
    }
  }
};

const TCodePage& CodePage() {
  static const TCodePage page;
  return page;
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
    out += ' ';
  }
  return out;
}

// Every byte string is a device text: it reads, and writes back to the same bytes.
void DeviceBytes(std::string_view bytes) {
  const std::string utf8 = Cp1251ToUtf8(bytes);
  const std::u32string chars = DecodeUtf8(utf8);
  FUZZ_CHECK(chars.size() == bytes.size(), "not one character per byte: " + Hex(bytes));
  for (std::size_t i = 0; i < bytes.size(); ++i)
    FUZZ_CHECK(chars[i] == CodePage().Chars[static_cast<unsigned char>(bytes[i])],
               "byte " + Hex(bytes.substr(i, 1)) + " reads as another character than Qt's codec gives");
  const TCp1251Text back = Utf8ToCp1251(utf8);
  FUZZ_CHECK(back.Bytes == bytes && back.Replaced == 0, "read and written back, the bytes changed: " + Hex(bytes));

  const QByteArray qbytes(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const QString shown = FromCp1251(qbytes);
  FUZZ_CHECK(shown == QString::fromStdString(utf8), "the page reads other characters than the core");
  const TEncoded written = ToCp1251(shown);
  FUZZ_CHECK(written.Bytes == qbytes && written.Replaced == 0, "the page writes back other bytes: " + Hex(bytes));
}

// The info text reply: the page and the command line show the same text, up to the
// first zero byte.
void InfoTextReply(std::string_view bytes) {
  std::array<std::uint8_t, 69> frame{};
  for (std::size_t i = 0; i < kInfoTextLen && i < bytes.size(); ++i)
    frame[kDataStart + i] = static_cast<std::uint8_t>(bytes[i]);
  const std::string raw = ReplyInfoBytes(frame.data());
  FUZZ_CHECK(raw.size() == kInfoTextLen &&
                 raw == std::string(reinterpret_cast<const char*>(frame.data() + kDataStart), kInfoTextLen),
             "the info text is not the 64 bytes after the head");
  const std::string cli = Cp1251ToUtf8(raw.substr(0, raw.find('\0')));
  const QByteArray page_bytes(raw.data(), kInfoTextLen);
  const qsizetype end = page_bytes.indexOf('\0');
  const QString page = FromCp1251(end < 0 ? page_bytes : page_bytes.left(end));
  FUZZ_CHECK(page == QString::fromStdString(cli), "the page and the command line read the text differently");
}

// Typed text: each character becomes its byte, or "?" counted as replaced.
void TypedText(std::string_view utf8) {
  // UTF-8 that Qt finds sound must decode to the same characters.
  QStringDecoder strict("UTF-8", QStringConverter::Flag::Stateless);
  const QString qt = strict(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
  const std::u32string chars = DecodeUtf8(utf8);
  if (!strict.hasError()) {
    const QList<uint> ucs4 = qt.toUcs4();
    FUZZ_CHECK(std::u32string(ucs4.begin(), ucs4.end()) == chars, "sound UTF-8 decodes unlike Qt: " + Hex(utf8));
    std::string again;
    for (const char32_t c : chars) AppendUtf8(again, c);
    FUZZ_CHECK(again == utf8, "sound UTF-8 does not encode back to itself: " + Hex(utf8));
  }

  const TCp1251Text encoded = Utf8ToCp1251(utf8);
  FUZZ_CHECK(encoded.Bytes.size() == chars.size(), "not one byte per character: " + Hex(utf8));
  int missing = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const auto found = CodePage().Bytes.find(chars[i]);
    const char want = found == CodePage().Bytes.end() ? '?' : found->second;
    missing += found == CodePage().Bytes.end();
    FUZZ_CHECK(encoded.Bytes[i] == want, "character " + std::to_string(chars[i]) + " written as the wrong byte");
  }
  FUZZ_CHECK(encoded.Replaced == missing, "the count of replaced characters is wrong: " + Hex(utf8));

  // The page's field, unit by unit as Qt holds it.
  const QString field = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  const TEncoded page = ToCp1251(field);
  FUZZ_CHECK(page.Bytes.size() == field.size(), "the page writes not one byte per UTF-16 unit");
  int page_missing = 0;
  for (qsizetype i = 0; i < field.size(); ++i) {
    const auto found = CodePage().Bytes.find(field[i].unicode());
    page_missing += found == CodePage().Bytes.end();
    FUZZ_CHECK(page.Bytes[i] == (found == CodePage().Bytes.end() ? '?' : found->second),
               "the page writes a unit as the wrong byte");
  }
  FUZZ_CHECK(page.Replaced == page_missing, "the page counts replaced characters wrongly");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  DeviceBytes(input);
  InfoTextReply(input);
  TypedText(input);
  return 0;
}
