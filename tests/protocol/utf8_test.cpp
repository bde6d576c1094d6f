// UTF-8 to code points and back, at the boundaries between sequence lengths, where
// an off-by-one in a range check would show.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocol/utf8.h"

using namespace orlenta;

namespace {

struct Boundary {
  char32_t ch;
  std::size_t len;
};

TEST(Utf8, EachLengthBoundaryGoesThereAndBack) {
  for (const auto [ch, len] : {Boundary{0x00, 1}, Boundary{0x7F, 1}, Boundary{0x80, 2}, Boundary{0x7FF, 2},
                               Boundary{0x800, 3}, Boundary{0xD7FF, 3}, Boundary{0xE000, 3}, Boundary{0xFFFF, 3},
                               Boundary{0x10000, 4}, Boundary{0x10FFFF, 4}}) {
    std::string utf8;
    AppendUtf8(utf8, ch);
    EXPECT_EQ(utf8.size(), len) << std::hex << static_cast<std::uint32_t>(ch);
    EXPECT_EQ(DecodeUtf8(utf8), std::u32string(1, ch)) << std::hex << static_cast<std::uint32_t>(ch);
  }
}

TEST(Utf8, KnownBytesDecode) {
  EXPECT_EQ(DecodeUtf8("A\xD0\xAF\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::u32string{U'A', U'Я', U'€', U'😀'}));
}

TEST(Utf8, EachBrokenPieceIsOneMarkAndWhatFollowsStillReads) {
  const std::u32string x(1, kNotUtf8);
  EXPECT_EQ(DecodeUtf8("\xE2\x82" "A"), x + U"A");          // cut short: one piece
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98"), x);                 // cut short at the end
  EXPECT_EQ(DecodeUtf8("\xE2\x82\xE2\x82\xAC"), x + U"€");  // a new lead ends the piece
  EXPECT_EQ(DecodeUtf8("\xC1\xBF"), x + x);                 // overlong: C1 starts nothing
  EXPECT_EQ(DecodeUtf8("\xF0\x8F\xBF\xBF"), x + x + x + x);  // overlong four bytes
  EXPECT_EQ(DecodeUtf8("\xED\x9F\xBF\xED\xA0\x80"), U"\uD7FF" + x + x + x);  // last before the surrogates, then one
  EXPECT_EQ(DecodeUtf8("\xF4\x8F\xBF\xBF\xF5"), U"\U0010FFFF" + x);  // last code point, then a byte past it
}

}  // namespace
