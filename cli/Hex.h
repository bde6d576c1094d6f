#pragma once
// Bytes as people read and type them on a command line: "05 00 44".

#include <string>
#include <string_view>
#include <vector>

#include "link/Exchange.h"

namespace orlenta::cli {

std::string ToHex(const TBytes& bytes);

// Pairs of hexadecimal digits, with or without blanks between the pairs ("0500 44").
// Throws a usage error naming the text when it is not that.
TBytes ParseHex(std::string_view text);

}  // namespace orlenta::cli
