#include "protocol/cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "protocol/utf8.h"

namespace orlenta {
namespace {

// The characters of bytes 0x80..0xFF; below 0x80 the code page is ASCII.
// 0x98 has no character of its own in the code page. It reads as U+0098, as the
// tool has always shown it, and that character writes back as 0x98, so that every
// byte comes back from a read and write unchanged.
constexpr std::array<char16_t, 128> kUpperHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

constexpr char kReplacement = '?';

char32_t CharOf(std::uint8_t byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80u]; }

// The byte for ch, or -1 when the code page has none.
int ByteOf(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  const auto* found = std::ranges::find(kUpperHalf, ch);
  return found == kUpperHalf.end() ? -1 : static_cast<int>(0x80 + (found - kUpperHalf.begin()));
}

}  // namespace

TCp1251Text EncodeCp1251(std::u32string_view text) {
  TCp1251Text out;
  out.Bytes.reserve(text.size());
  for (const char32_t ch : text) {
    const int byte = ByteOf(ch);
    if (byte < 0) ++out.Replaced;
    out.Bytes.push_back(byte < 0 ? kReplacement : static_cast<char>(byte));
  }
  return out;
}

TCp1251Text Utf8ToCp1251(std::string_view utf8) { return EncodeCp1251(DecodeUtf8(utf8)); }

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  for (const char b : bytes) AppendUtf8(utf8, CharOf(static_cast<std::uint8_t>(b)));
  return utf8;
}

}  // namespace orlenta
