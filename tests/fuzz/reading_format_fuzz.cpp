// What a readings row shows for any double and any decimal-point code, and how the
// "Параметры" page shows a full scale and writes it back.
//
// The input: the decimal-point code, then the eight bytes of a double (missing ones
// zero); the first four are also read as the single-precision number a device sends.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/scale_format.h"
#include "protocol/scale_wire.h"
#include "protocol/convert.h"
#include "readings/ReadingFormat.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/independent.h"

using namespace orlenta;

namespace {

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Case(std::uint8_t dp, double value) { return "Dp " + std::to_string(dp) + ", value " + Number(value); }

void Reading(std::uint8_t dp, double value) {
  const TReadingFigures got = FormatReading(dp, value);
  const fuzz::ExpectedReading want = fuzz::ExpectReading(dp, value);
  FUZZ_CHECK(got.Sign == want.sign && std::string(got.Chars.begin(), got.Chars.end()) == want.chars,
             Case(dp, value) + ": shows '" + got.Sign + std::string(got.Chars.begin(), got.Chars.end()) + "', not '" +
                 want.sign + want.chars + "'");
  for (int p = 1; p <= 4; ++p)
    FUZZ_CHECK(got.Points[p - 1] == (want.point == p), Case(dp, value) + ": the point is misplaced");
  if (want.chars == "----") return;

  // What the row shows reads back as the value, to half its last digit (and the
  // truncation before the rounding, a tenth more).
  double shown = 0;
  for (const char c : want.chars) shown = shown * 10 + (c == ' ' ? 0 : c - '0');
  const double unit = 10.0 / ReadingMultiplier(dp);
  const double error = std::fabs(shown * unit - std::fabs(value));
  FUZZ_CHECK(error <= 0.6 * unit * (1 + 1e-9), Case(dp, value) + ": reads " + Number(shown * unit));
}

// The page's scale: the value rounded to 8 significant digits, laid out with 3 - Dp
// decimals, in exponent form from 1e8 up.
void Scale(std::uint8_t dp, double value) {
  const std::string text = FormatScale(value, dp);
  if (std::isnan(value)) {
    FUZZ_CHECK(text == "NAN", Case(dp, value) + ": '" + text + "'");
    return;
  }
  if (std::isinf(value)) {
    FUZZ_CHECK(text == (value < 0 ? "-INF" : "INF"), Case(dp, value) + ": '" + text + "'");
    return;
  }
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  FUZZ_CHECK(*end == '\0' && std::isfinite(read), Case(dp, value) + ": '" + text + "' is no number");
  const int decimals = dp <= 3 ? 3 - dp : 0;
  const bool exponent = text.find('e') != std::string::npos;
  FUZZ_CHECK(exponent == (std::fabs(read) >= 1e8), Case(dp, value) + ": '" + text + "' in the wrong form");
  double allowed = 5e-8 * std::fabs(value) + 4 * std::fabs(std::nextafter(value, 0.0) - value);
  if (!exponent) {
    const std::size_t point = text.find('.');
    const std::size_t after = point == std::string::npos ? 0 : text.size() - point - 1;
    FUZZ_CHECK(after == static_cast<std::size_t>(decimals),
               Case(dp, value) + ": '" + text + "' has " + std::to_string(after) + " decimals");
    allowed += 0.5 * std::pow(10.0, -decimals);
  }
  FUZZ_CHECK(std::fabs(read - value) <= allowed * (1 + 1e-9), Case(dp, value) + ": shown as '" + text + "'");
  FUZZ_CHECK(read != 0 || text.front() != '-', Case(dp, value) + ": a zero with a minus, '" + text + "'");
}

// A scale the device sent, as the page shows it, is a scale the page can write back:
// the same number to the shown precision, the point code from where the point stands.
void ScaleBack(std::uint8_t dp, float scale) {
  if (!std::isfinite(scale)) return;
  const std::string text = FormatScale(scale, dp);
  TScaleWire wire{};
  try {
    wire = ScaleToWire(text);
  } catch (const EConvertError&) {
    FUZZ_CHECK(false, Case(dp, scale) + ": the page cannot write back its own '" + text + "'");
  }
  const float sent = fuzz::WireFloat(wire.Bytes.data());
  const int decimals = dp <= 3 ? 3 - dp : 0;
  double allowed = 5e-8 * std::fabs(scale) + 2 * std::fabs(std::nextafter(scale, 0.0f) - scale);
  if (text.find('e') == std::string::npos) allowed += 0.5 * std::pow(10.0, -decimals);
  FUZZ_CHECK(std::fabs(double{sent} - scale) <= allowed, Case(dp, scale) + ": written back as " + Number(sent));
  const std::size_t point = text.find('.');
  const int point_code = point == std::string::npos ? 3 : static_cast<int>(point) - 1;
  FUZZ_CHECK(wire.Dp == static_cast<std::uint8_t>(point_code), Case(dp, scale) + ": the point code is wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t dp = data[0];
  std::uint8_t bytes[8] = {};
  std::memcpy(bytes, data + 1, std::min<std::size_t>(size - 1, 8));
  double value;
  std::memcpy(&value, bytes, sizeof value);
  const float sent = fuzz::WireFloat(bytes);

  Reading(dp, value);
  Reading(dp, sent);
  Scale(dp, value);
  Scale(dp, sent);
  ScaleBack(dp, sent);
  return 0;
}
