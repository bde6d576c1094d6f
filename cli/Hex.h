#pragma once
// Bytes as people type them on a command line: "05 00 44", "050044" or "0500 44".

#include <string_view>

#include "link/Exchange.h"

namespace orlenta::cli {

// Pairs of hexadecimal digits, with or without blanks between the pairs. Throws a
// usage error naming the text when it is not that.
TBytes ParseHexArgument(std::string_view text);

}  // namespace orlenta::cli
