#pragma once
// Numbers as people type them on the command line and the control channel, and as
// the state line shows them.

#include <cstdint>
#include <string>
#include <string_view>

namespace orlenta::sim {

bool LooksLikeNumber(std::string_view text);

// Decimal, or hexadecimal after "0x". Throws BadInput naming `what` when the text is
// not such a number or exceeds max.
std::uint32_t ParseUnsigned(std::string_view text, std::uint32_t max, std::string_view what);

// A finite decimal number with "." as the separator. Throws BadInput naming `what`.
double ParseDouble(std::string_view text, std::string_view what);
float ParseFloat(std::string_view text, std::string_view what);

// The shortest text that reads back as the same float.
std::string FormatFloat(float value);

}  // namespace orlenta::sim
