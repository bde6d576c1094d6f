// The code page the device text travels in. The cases pin what the tool did before
// it had a codec of its own (Qt's, through ICU): every byte reads as one character,
// 0x98 and the control bytes included, and a character the page lacks is one "?".
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/cp1251.h"

using namespace orlenta;
using namespace std::string_view_literals;

namespace {

struct ByteCase {
  unsigned char byte;
  std::string_view utf8;
};

class Cp1251Byte : public ::testing::TestWithParam<ByteCase> {};

TEST_P(Cp1251Byte, ReadsAsItsCharacterAndWritesBack) {
  const auto [byte, utf8] = GetParam();
  const std::string one(1, static_cast<char>(byte));
  EXPECT_EQ(Cp1251ToUtf8(one), utf8);
  const TCp1251Text back = Utf8ToCp1251(utf8);
  EXPECT_EQ(back.Bytes, one);
  EXPECT_EQ(back.Replaced, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Measured, Cp1251Byte,
    ::testing::Values(ByteCase{0x00, "\0"sv}, ByteCase{0x09, "\t"sv}, ByteCase{0x1F, "\x1F"sv},
                      ByteCase{0x41, "A"sv}, ByteCase{0x7F, "\x7F"sv}, ByteCase{0x80, "Ђ"sv},
                      ByteCase{0x88, "€"sv}, ByteCase{0x96, "–"sv}, ByteCase{0x98, "\u0098"sv},
                      ByteCase{0x99, "™"sv}, ByteCase{0xA0, "\u00A0"sv}, ByteCase{0xA5, "Ґ"sv},
                      ByteCase{0xA8, "Ё"sv}, ByteCase{0xAD, "\u00AD"sv}, ByteCase{0xB9, "№"sv},
                      ByteCase{0xBF, "ї"sv}, ByteCase{0xC0, "А"sv}, ByteCase{0xDF, "Я"sv},
                      ByteCase{0xE0, "а"sv}, ByteCase{0xFF, "я"sv}));

// A table with one character written twice would write two bytes back as one.
TEST(Cp1251, EveryByteComesBackFromAReadAndWrite) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const TCp1251Text back = Utf8ToCp1251(Cp1251ToUtf8(all));
  EXPECT_EQ(back.Bytes, all);
  EXPECT_EQ(back.Replaced, 0);
}

TEST(Cp1251, ReadsAWholeText) { EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xE1\xEE\xF0 \xB9" "1"), "Прибор №1"); }

struct EncodeCase {
  const char* name;
  std::string_view utf8;
  std::string_view bytes;
  int replaced;
};

class Cp1251Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Cp1251Encode, KeepsOneByteACharacterAndCountsTheQuestionMarks) {
  const TCp1251Text out = Utf8ToCp1251(GetParam().utf8);
  EXPECT_EQ(out.Bytes, GetParam().bytes);
  EXPECT_EQ(out.Replaced, GetParam().replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1251Encode,
    ::testing::Values(EncodeCase{"empty", ""sv, ""sv, 0},
                      EncodeCase{"label", "Ёжик №1 ✓"sv, "\xA8\xE6\xE8\xEA \xB9" "1 ?"sv, 1},
                      EncodeCase{"outside_the_bmp_is_one_character", "a😀b"sv, "a?b"sv, 1},
                      EncodeCase{"latin_letters_beyond_ascii", "é Ä"sv, "? ?"sv, 2},
                      EncodeCase{"replacement_character_itself", "\uFFFD"sv, "?"sv, 1},
                      EncodeCase{"stray_continuation_byte", "\x80" "A"sv, "?A"sv, 1},
                      EncodeCase{"cut_short_at_the_end", "\xD0"sv, "?"sv, 1},
                      EncodeCase{"cut_short_before_ascii", "\xE2\x9C" "A"sv, "?A"sv, 1},
                      EncodeCase{"overlong_nul", "\xC0\x80"sv, "??"sv, 2},
                      EncodeCase{"overlong_three_bytes", "\xE0\x80\xAF"sv, "???"sv, 3},
                      EncodeCase{"encoded_surrogate", "\xED\xA0\x80"sv, "???"sv, 3},
                      EncodeCase{"beyond_unicode", "\xF4\x90\x80\x80"sv, "????"sv, 4},
                      EncodeCase{"never_a_lead", "\xFF\xFE"sv, "??"sv, 2},
                      EncodeCase{"broken_between_letters", "Я\x80я"sv, "\xDF?\xFF"sv, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The Qt side hands over UTF-16 units one by one, so a lone surrogate arrives here.
TEST(Cp1251, SurrogateUnitsAreEachACharacterThePageLacks) {
  const std::u32string units{U'A', 0xD83D, 0xDE00, U'Б'};
  const TCp1251Text out = EncodeCp1251(units);
  EXPECT_EQ(out.Bytes, "A??\xC1");
  EXPECT_EQ(out.Replaced, 2);
}

}  // namespace
