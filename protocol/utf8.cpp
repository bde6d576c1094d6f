#include "protocol/utf8.h"

#include <cstdint>

namespace orlenta {
namespace {

struct Lead {
  std::size_t len;     // bytes of the whole sequence
  char32_t bits;       // the lead's share of the code point
  std::uint8_t first;  // range of the byte after the lead: narrower than 80..BF
  std::uint8_t last;   // where a wider one would be overlong, a surrogate or too big
};

// Lead bytes C0, C1 and F5..FF, and continuation bytes, start nothing: len 0.
Lead LeadOf(std::uint8_t b) {
  const char32_t ch = b;
  if (b >= 0xC2 && b <= 0xDF) return {2, ch & 0x1F, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0, 0xA0, 0xBF};
  if (b == 0xED) return {3, ch & 0x0F, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, ch & 0x0F, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0, 0x90, 0xBF};
  if (b == 0xF4) return {4, ch & 0x07, 0x80, 0x8F};
  if (b >= 0xF1 && b <= 0xF3) return {4, ch & 0x07, 0x80, 0xBF};
  return {0, 0, 0, 0};
}

// Reads the character at utf8[pos] and moves pos past it, or past its broken piece.
char32_t Next(std::string_view utf8, std::size_t& pos) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(utf8[pos + k]); };
  const std::uint8_t first_byte = byte(0);
  if (first_byte < 0x80) {
    ++pos;
    return first_byte;
  }
  const Lead lead = LeadOf(first_byte);
  if (lead.len == 0) {
    ++pos;
    return kNotUtf8;
  }
  char32_t ch = lead.bits;
  std::uint8_t first = lead.first;
  std::uint8_t last = lead.last;
  for (std::size_t k = 1; k < lead.len; ++k) {
    if (pos + k >= utf8.size() || byte(k) < first || byte(k) > last) {
      pos += k;
      return kNotUtf8;
    }
    ch = ch << 6 | (byte(k) & 0x3Fu);
    first = 0x80;
    last = 0xBF;
  }
  pos += lead.len;
  return ch;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string text;
  text.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) text.push_back(Next(utf8, pos));
  return text;
}

void AppendUtf8(std::string& out, char32_t ch) {
  const auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (ch < 0x80) {
    put(ch);
  } else if (ch < 0x800) {
    put(0xC0 | ch >> 6);
    put(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    put(0xE0 | ch >> 12);
    put(0x80 | (ch >> 6 & 0x3F));
    put(0x80 | (ch & 0x3F));
  } else {
    put(0xF0 | ch >> 18);
    put(0x80 | (ch >> 12 & 0x3F));
    put(0x80 | (ch >> 6 & 0x3F));
    put(0x80 | (ch & 0x3F));
  }
}

}  // namespace orlenta
