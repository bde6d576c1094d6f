#pragma once
// The 4-byte wire form of numbers: IEEE-754 single precision, most significant byte first.

#include <cstdint>

namespace orlenta {

void FloatToBytes(std::uint8_t out[4], float x);

// w is built from the four wire bytes, the first byte on the wire most significant.
// Every pattern is accepted; NaN and infinity come back as such.
double BytesToFloat(std::uint32_t w);

// The word BytesToFloat expects, from four wire bytes.
std::uint32_t WireWord(const std::uint8_t bytes[4]);

// Whether x rounds to a finite single-precision number, and so has a wire form. A
// little more than the largest float does: "3.4028235e+38", the largest float as it is
// shown to 8 digits, is written as that float.
bool FitsSingle(double x);

}  // namespace orlenta
