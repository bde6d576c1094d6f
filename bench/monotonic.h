#pragma once
// The clock every bench program and the simulator's stamps share: CLOCK_MONOTONIC, in
// nanoseconds, so that times taken in different processes on this machine compare.

#include <cstdint>
#include <ctime>

namespace orlenta::bench {

inline std::int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

inline timespec ToTimespec(std::int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Sleeps until an absolute moment, so that the time spent getting here does not add
// to the wait.
inline void SleepUntilNs(std::int64_t ns) {
  const timespec until = ToTimespec(ns);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
}

}  // namespace orlenta::bench
