/*
 * Turns text into a 32-bit integer or a double, and throws EConvertError for whatever does not
 * read as one. Both parsers narrow a view and leave the caller's text alone, so that the message
 * can quote it whole. The sign comes off first, and the rest must be used up to its last
 * character.
 */
#include "protocol/convert.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace orlenta {

EConvertError NotAnInteger(std::string_view text) {
  return EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

EConvertError NotAFloat(std::string_view text) {
  return EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of a hexadecimal prefix at the start of s, or 0.
std::size_t HexPrefix(std::string_view s) {
  if (s.starts_with('$') || s.starts_with('x') || s.starts_with('X')) return 1;
  if (s.starts_with("0x") || s.starts_with("0X")) return 2;
  return 0;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  std::string_view s = text;
  while (s.starts_with(' ')) s.remove_prefix(1);
  bool negative = false;
  if (s.starts_with('+') || s.starts_with('-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // With the sign already gone, "-$10" reads as -16, while "$-10" fails on its minus.
  const std::size_t prefix = HexPrefix(s);
  const int base = prefix ? 16 : 10;
  s.remove_prefix(prefix);
  // Without this, "-" or "$" alone would skip the loop and read as 0.
  if (s.empty()) throw NotAnInteger(text);

  // The magnitude is gathered in 64 bits and checked against the limit after every digit.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (char c : s) {
    const int digit = base == 16 ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) throw NotAnInteger(text);
    // At most limit * 16 + 15 before the check, far inside 64 bits. "$FFFFFFFF" is refused, not
    // wrapped to -1.
    magnitude = magnitude * base + digit;
    if (magnitude > limit) throw NotAnInteger(text);
  }
  // Negated while still 64 bits wide, since 2147483648 fits 32 bits only as a negative.
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

double StrToFloat(std::string_view text) {
  std::string_view s = text;
  while (s.starts_with(' ')) s.remove_prefix(1);
  while (s.ends_with(' ')) s.remove_suffix(1);

  bool negative = false;
  if (s.starts_with('+') || s.starts_with('-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Checked by hand first: from_chars would also take "inf", "nan" and hex floats.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (digits == 0) throw NotAFloat(text);
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == exponent_start) throw NotAFloat(text);
  }
  if (i != s.size()) throw NotAFloat(text);

  double value = 0.0;
  // from_chars takes no leading "+", another reason to strip the sign above. A number beyond
  // double, such as "1e999", comes back as an error in ec.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) throw NotAFloat(text);
  return negative ? -value : value;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

}  // namespace orlenta
