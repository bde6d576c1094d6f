#pragma once
// How long characters take on the line: 8N1, ten bits each (start, eight data, stop).

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace orlenta {

inline constexpr int kBitsPerChar = 10;

// One character at this speed; a speed below 1 counts as 1.
constexpr std::chrono::nanoseconds CharTime(std::int64_t baud) {
  return std::chrono::nanoseconds(std::int64_t{1'000'000'000} * kBitsPerChar / std::max<std::int64_t>(baud, 1));
}

constexpr std::chrono::nanoseconds WireTime(std::size_t chars, std::int64_t baud) {
  return CharTime(baud) * static_cast<std::int64_t>(chars);
}

}  // namespace orlenta
