#pragma once
// How long to wait before trying a broker again: 1 s after the first failure, doubling
// to 60 s, each spread by a quarter either way so that gateways that lost the same broker
// do not all come back in the same second.

#include <algorithm>
#include <chrono>

namespace orlenta::gateway {

inline constexpr std::chrono::milliseconds kFirstRetry{1000};
inline constexpr std::chrono::milliseconds kLongestRetry{60'000};

// failures: in a row, from 1; spread: a random number in [0, 1).
inline std::chrono::milliseconds RetryDelay(int failures, double spread) {
  const int doublings = std::clamp(failures - 1, 0, 6);  // 2^6 s is past the longest
  const auto base = std::min(kFirstRetry * (1 << doublings), kLongestRetry);
  const auto spread_ms = static_cast<long long>(static_cast<double>(base.count()) * (0.75 + 0.5 * spread));
  return std::min(std::chrono::milliseconds(spread_ms), kLongestRetry);
}

}  // namespace orlenta::gateway
