#pragma once
// The look of the fifteen readings digits: on panels of the button-face colour an unlit
// segment shows only as a white outline and a lit one as a solid green bar.

#include "controls/Digit.h"

namespace orlenta {

inline constexpr int kReadingDigitWidth = 57;
inline constexpr int kReadingDigitHeight = 81;

// Size, segments, colours, blank character, upright, no point.
void SetUpReadingDigit(TDigit& digit);

}  // namespace orlenta
