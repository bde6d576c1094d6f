/*
 * Checks the conversions between text and numbers, mostly through tables of texts. The integer and
 * the floating point readers each have a pair of parameterised suites: one lists texts with the
 * exact value they must give, the other texts that must raise EConvertError with the text quoted
 * in the message. The plain tests at the end cover the process locale, which must not affect
 * reading, and the way from an integer back to text.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "protocol/convert.h"

using namespace orlenta;

namespace {

struct IntCase {
  std::string text;
  std::int32_t value;
};

class IntAccepted : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntAccepted, Reads) { EXPECT_EQ(StrToInt(GetParam().text), GetParam().value); }

// A leading zero does not mean octal: "0100" is 100, not 64. The sign comes before the hex prefix,
// and "-$80000000" fits because 2147483648 is allowed only with a minus.
INSTANTIATE_TEST_SUITE_P(Texts, IntAccepted,
                         ::testing::Values(IntCase{"0", 0}, IntCase{"300", 300}, IntCase{"0100", 100},
                                           IntCase{"   42", 42}, IntCase{"+7", 7}, IntCase{"-12", -12},
                                           IntCase{"  -5", -5}, IntCase{"$FF", 255}, IntCase{"$ff", 255},
                                           IntCase{"x1A", 26}, IntCase{"X1a", 26}, IntCase{"0x10", 16},
                                           IntCase{"0X10", 16}, IntCase{"-$10", -16}, IntCase{"-0x10", -16},
                                           IntCase{"70000", 70000}, IntCase{"2147483647", 2147483647},
                                           IntCase{"-2147483648", INT32_MIN}, IntCase{"$7FFFFFFF", 2147483647},
                                           IntCase{"-$80000000", INT32_MIN}, IntCase{"0000000000042", 42}));

class IntRefused : public ::testing::TestWithParam<std::string> {};

// The whole message is compared, so the text must be quoted untrimmed: a single space gives "' '
// is not a valid integer value".
TEST_P(IntRefused, WithTheTextInTheMessage) {
  const std::string text = GetParam();
  try {
    StrToInt(text);
    FAIL() << "accepted '" << text << "'";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
  }
}

// Leading spaces are accepted, but a trailing space or a leading tab is not. Hex does not wrap
// into negatives: "$80000000" is 2147483648, one above the maximum, and "$FFFFFFFF" is not -1.
INSTANTIATE_TEST_SUITE_P(Texts, IntRefused,
                         ::testing::Values("", " ", "12a", "a12", "1 ", "1.5", "- 1", "+", "-", "$", "0x", "x",
                                           "$G", "2147483648", "-2147483649", "$80000000", "$FFFFFFFF",
                                           "99999999999999999999", "1e3", "--1", "+-1", "\t1", "１"));

struct FloatCase {
  std::string text;
  double value;
};

class FloatAccepted : public ::testing::TestWithParam<FloatCase> {};

// Compared without a tolerance: the reader must give the very double the compiler makes of the
// same literal.
TEST_P(FloatAccepted, Reads) { EXPECT_EQ(StrToFloat(GetParam().text), GetParam().value); }

// Unlike the integer reader, this one takes a trailing space too.
INSTANTIATE_TEST_SUITE_P(Texts, FloatAccepted,
                         ::testing::Values(FloatCase{"173.2", 173.2}, FloatCase{"2007", 2007.0},
                                           FloatCase{"1.234", 1.234}, FloatCase{".5", 0.5}, FloatCase{"5.", 5.0},
                                           FloatCase{"-12.34", -12.34}, FloatCase{"+3", 3.0},
                                           FloatCase{" 1.5 ", 1.5}, FloatCase{"1e3", 1000.0},
                                           FloatCase{"2.5E-1", 0.25}, FloatCase{"0", 0.0}));

class FloatRefused : public ::testing::TestWithParam<std::string> {};

TEST_P(FloatRefused, WithTheTextInTheMessage) {
  const std::string text = GetParam();
  try {
    StrToFloat(text);
    FAIL() << "accepted '" << text << "'";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid floating point value");
  }
}

// "inf", "nan" and "0x10" are here because strtod would take them; "1e999" is too large for a
// double and must be refused, not read as infinity.
INSTANTIATE_TEST_SUITE_P(Texts, FloatRefused,
                         ::testing::Values("", ".", "1,5", "1.2.3", "abc", "1e", "1e+", "inf", "nan", "0x10",
                                           "1e999", "- 1", "12a"));

// A locale whose decimal separator is a comma must not change how numbers are read.
TEST(Conversions, IgnoreTheLocaleDecimalSeparator) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the string that old points to.
  const std::string saved = old ? old : "C";
  const bool have_comma_locale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
  EXPECT_EQ(StrToFloat("173.2"), 173.2);
  EXPECT_THROW(StrToFloat("173,2"), EConvertError);
  // The locale belongs to the whole process, so it is restored before GTEST_SKIP, which returns
  // from the test.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!have_comma_locale) GTEST_SKIP() << "no locale with a decimal comma on this machine";
}

TEST(Conversions, IntToStrIsTheShortestDecimalForm) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(100), "100");
  EXPECT_EQ(IntToStr(-42), "-42");
  // The magnitude 2147483648 does not fit in 32 bits, so negating the value first would overflow.
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

}  // namespace
