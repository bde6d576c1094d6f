#include "sim/numbers.h"

#include <array>
#include <charconv>
#include <cmath>

#include "protocol/float.h"
#include "sim/sim_types.h"

namespace orlenta::sim {
namespace {

[[noreturn]] void Refuse(std::string_view text, std::string_view what, std::string_view wanted) {
  throw BadInput(std::string(what) + ": '" + std::string(text) + "' is not " + std::string(wanted));
}

}  // namespace

bool LooksLikeNumber(std::string_view text) {
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '.');
}

std::uint32_t ParseUnsigned(std::string_view text, std::uint32_t max, std::string_view what) {
  const std::string wanted = "a whole number from 0 to " + std::to_string(max);
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  // from_chars alone would accept a leading '-' for no type here, but check anyway:
  // "-1" must not wrap round to a huge number.
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') Refuse(text, what, wanted);
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
  if (ec != std::errc() || ptr != end || value > max) Refuse(text, what, wanted);
  return static_cast<std::uint32_t>(value);
}

double ParseDouble(std::string_view text, std::string_view what) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed | std::chars_format::scientific);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) Refuse(text, what, "a number");
  return value;
}

float ParseFloat(std::string_view text, std::string_view what) {
  const double value = ParseDouble(text, what);
  // What `state` shows of the largest float, "3.4028235e+38", is a little above it and
  // still that float.
  if (!FitsSingle(value)) Refuse(text, what, "within the range of a float");
  return static_cast<float>(value);
}

std::string FormatFloat(float value) {
  std::array<char, 64> buf{};
  const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return ec == std::errc() ? std::string(buf.data(), ptr) : std::string("nan");
}

}  // namespace orlenta::sim
