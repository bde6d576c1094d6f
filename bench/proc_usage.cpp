/*
 * Sums the scheduler's run time over a process's threads, or takes the whole process's tick count
 * when that sum cannot be had. Resident memory comes from a line of its status file.
 */
#include "bench/proc_usage.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace orlenta::bench {
namespace {

std::optional<std::int64_t> ScheduledNs(const std::filesystem::path& task) {
  std::ifstream in(task / "schedstat");
  std::int64_t ns = 0;
  if (in >> ns) return ns;
  return std::nullopt;
}

// utime and stime, fields 14 and 15 of /proc/PID/stat, counted after the command
// name, which is in parentheses and may hold blanks.
std::optional<std::int64_t> TickedNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The last parenthesis, because the name may hold one too: in "7 (a) b) S 1" the name is "a) b".
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 2));
  std::string skip;
  // The text starts at field 3, so eleven reads pass fields 3 to 13 and leave utime next.
  for (int field = 3; field < 14; ++field) fields >> skip;
  std::int64_t utime = 0, stime = 0;
  if (!(fields >> utime >> stime)) return std::nullopt;
  // At 100 ticks a second a tick is 10,000,000 ns, so 3 + 2 ticks give 50,000,000.
  return (utime + stime) * (1'000'000'000 / sysconf(_SC_CLK_TCK));
}

}  // namespace

std::optional<std::int64_t> ProcessCpuNs(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  std::int64_t total = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const auto ns = ScheduledNs(task.path());
    // The ticks cover the whole process, so they replace the partial sum and are not added to it.
    if (!ns) return TickedNs(pid);
    total += *ns;
    any = true;
  }
  if (!any) return TickedNs(pid);
  return total;
}

std::optional<std::int64_t> ResidentKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::istringstream value(line.substr(6));
    std::int64_t kib = 0;
    if (value >> kib) return kib;
  }
  return std::nullopt;
}

}  // namespace orlenta::bench
