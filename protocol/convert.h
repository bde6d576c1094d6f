#pragma once
// Text to number conversions shared by the whole program. They do not follow the
// locale: the decimal separator is always ".".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlenta {

// A text that is not a number; the message names the text.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The errors the conversions below throw, for callers that refuse a number the
// conversion took (out of their range) with the same words the user knows.
EConvertError NotAnInteger(std::string_view text);  // "'<text>' is not a valid integer value"
EConvertError NotAFloat(std::string_view text);     // "'<text>' is not a valid floating point value"

// Leading spaces, an optional sign, then decimal digits to the end of the text, or
// hexadecimal digits after "$", "x" or "0x". Signed 32-bit range.
// Throws NotAnInteger(text).
std::int32_t StrToInt(std::string_view text);

// A decimal number with "." as separator and an optional exponent; spaces around it
// are allowed. Throws NotAFloat(text).
double StrToFloat(std::string_view text);

std::string IntToStr(std::int64_t value);

}  // namespace orlenta
