#pragma once
// What a running process has used so far, read from /proc, so that every client is
// measured the same way from outside, whatever it is built with.

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace orlenta::bench {

// CPU time of all its threads, user and system, in nanoseconds: the scheduler's own
// count (/proc/PID/task/*/schedstat), finer than the 10 ms ticks of /proc/PID/stat,
// which stand in where the kernel keeps no schedstat.
std::optional<std::int64_t> ProcessCpuNs(pid_t pid);

// Resident memory (VmRSS) in KiB.
std::optional<std::int64_t> ResidentKib(pid_t pid);

}  // namespace orlenta::bench
