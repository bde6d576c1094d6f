#include "protocol/scale_format.h"

#include <charconv>
#include <cmath>

namespace orlenta {
namespace {

constexpr int kSignificantDigits = 8;

std::string ToChars(double value, std::chars_format format, int precision) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string FormatScale(double value, std::uint8_t dp) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const int decimals = dp <= 3 ? 3 - dp : 0;
  // Round to the significant digits first, then lay out in fixed point; a number
  // with more whole digits than that is shown in exponent form instead.
  const std::string significant = ToChars(value, std::chars_format::scientific, kSignificantDigits - 1);
  double rounded = value;
  std::from_chars(significant.data(), significant.data() + significant.size(), rounded);
  if (std::fabs(rounded) >= 1e8) return ToChars(rounded, std::chars_format::scientific, kSignificantDigits - 1);
  std::string text = ToChars(rounded, std::chars_format::fixed, decimals);
  if (text == "-0" || text.rfind("-0.", 0) == 0) {
    if (text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);  // no minus on a zero
  }
  return text;
}

}  // namespace orlenta
