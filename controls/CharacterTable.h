#pragma once
// Which segments show a character: the digits, and the letters and signs that a seven-
// segment digit can draw so that they still read as themselves.

#include <optional>

#include "controls/Bars.h"

namespace orlenta {

// The segments of a character of the table, never with the point; nothing for a
// character outside it. Upper and lower case differ.
std::optional<TBars> BarsOfCharacter(char c);

}  // namespace orlenta
