// StrToInt and StrToFloat against readings of the documented rules built on the C
// and C++ libraries: the two must take and refuse the same texts and agree on the value.
//
// Where the rules say less than the code: a decimal number whose value is not zero but
// too small for a double (below about 2.5e-324) is refused, as is one too large, so the
// independent reading refuses what strtod flags with ERANGE and gives as zero or as an
// infinity; a number that only comes out as a subnormal is taken by both.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/convert.h"
#include "tests/fuzz/fuzz_check.h"

using namespace orlenta;

namespace {

// Leading spaces, an optional sign, then decimal digits to the end, or hexadecimal
// digits after "$", "x" or "0x"; the signed 32-bit range.
std::optional<std::int32_t> ReadInteger(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  for (const std::string_view prefix : {"$", "x", "X", "0x", "0X"}) {
    if (s.starts_with(prefix)) {
      base = 16;
      s.remove_prefix(prefix.size());
      break;
    }
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude) : magnitude);
}

// Spaces around a decimal number of digits, at most one point, an optional sign and
// exponent: strtod in the C locale must take all of it, and no other characters are
// allowed (strtod alone would take "inf", "nan", hexadecimal and other white space).
std::optional<double> ReadDecimal(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty() || s.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || (errno == ERANGE && value == 0)) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The refusal's words, as far as a C string carries them: the text may hold a zero byte.
bool SaysUsualWords(const EConvertError& e, std::string_view text, const char* words) {
  const std::string message = "'" + std::string(text) + "' is not a valid " + words;
  return std::string(e.what()) == message.c_str();
}

void Integer(std::string_view text) {
  const std::optional<std::int32_t> want = ReadInteger(text);
  try {
    const std::int32_t got = StrToInt(text);
    FUZZ_CHECK(want.has_value(), "StrToInt took " + Quoted(text) + " as " + std::to_string(got));
    FUZZ_CHECK(got == *want,
               "StrToInt " + Quoted(text) + " gives " + std::to_string(got) + ", not " + std::to_string(*want));
    // What the program writes, it reads back.
    FUZZ_CHECK(StrToInt(IntToStr(got)) == got, "IntToStr does not read back");
  } catch (const EConvertError& e) {
    FUZZ_CHECK(!want.has_value(), "StrToInt refused " + Quoted(text) + ", which is " + std::to_string(*want));
    FUZZ_CHECK(SaysUsualWords(e, text, "integer value"), "the refusal does not say the usual words");
  }
}

void Decimal(std::string_view text) {
  const std::optional<double> want = ReadDecimal(text);
  try {
    const double got = StrToFloat(text);
    FUZZ_CHECK(want.has_value(), "StrToFloat took " + Quoted(text));
    FUZZ_CHECK(std::memcmp(&got, &*want, sizeof got) == 0, "StrToFloat " + Quoted(text) + " is off");
  } catch (const EConvertError& e) {
    FUZZ_CHECK(!want.has_value(), "StrToFloat refused " + Quoted(text));
    FUZZ_CHECK(SaysUsualWords(e, text, "floating point value"), "the refusal does not say the usual words");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Integer(text);
  Decimal(text);
  return 0;
}
