#include "sim/cp1251.h"

#include <array>
#include <cstdint>

namespace orlenta::sim {
namespace {

struct OddLetter {
  char32_t unicode;
  unsigned char cp1251;
};

// The letters outside the contiguous А..я block, and signs found on labels.
constexpr std::array<OddLetter, 9> kOddLetters{{
    {U'Ё', 0xA8},
    {U'ё', 0xB8},
    {U'№', 0xB9},
    {U'«', 0xAB},
    {U'»', 0xBB},
    {U'°', 0xB0},
    {U'±', 0xB1},
    {U'–', 0x96},
    {U'—', 0x97},
}};

// Decodes one code point at text[pos] and moves pos past it; U+FFFD for a broken
// sequence, which then takes one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++pos;
    return U'\uFFFD';
  }
  if (pos + extra >= text.size()) {
    ++pos;
    return U'\uFFFD';
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[pos + k]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return U'\uFFFD';
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

char ToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp >= U'А' && cp <= U'я') return static_cast<char>(0xC0 + (cp - U'А'));
  for (const OddLetter& odd : kOddLetters) {
    if (odd.unicode == cp) return static_cast<char>(odd.cp1251);
  }
  return '?';
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) out.push_back(ToCp1251(NextCodePoint(utf8, pos)));
  return out;
}

}  // namespace orlenta::sim
