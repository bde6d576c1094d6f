// Runs one client of the line under watch: counts the value requests the simulator
// stamps, and takes the client's CPU time and resident memory once the cycle has
// settled and again at the end, then stops it with SIGTERM.
//
//   bench_probe --stamps FILE --skip W (--cycles N | --seconds S) [--output FILE] -- PROGRAM ARGS...
//
// The first sample is taken once W value requests have come; the last once W + N + 1
// have (N whole cycles after the skipped ones), or S seconds after the first. One line
// on standard output:
//   probe REQ_START REQ_END CPU_NS_START CPU_NS_END RSS_KIB_START RSS_KIB_END T_NS_START T_NS_END
// The client's standard output goes to --output (default /dev/null); its standard
// error is ours. Exit status 1 when the client ends early or the requests stop coming.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/monotonic.h"
#include "bench/options.h"
#include "bench/proc_usage.h"
#include "bench/stamps.h"

using namespace orlenta::bench;

namespace {

constexpr std::int64_t kLookEveryNs = 20'000'000;
// A cycle stands still this long: the client or the simulator is stuck.
constexpr std::int64_t kStuckNs = 10'000'000'000;
constexpr std::int64_t kStopGraceNs = 5'000'000'000;

struct TArgs {
  std::string Stamps;
  long Skip = 10;
  long Cycles = 0;
  double Seconds = 0;
  std::string Output = "/dev/null";
  std::vector<char*> Command;
};

[[noreturn]] void Fail(const std::string& why) { Die("bench_probe", why, 1); }

TArgs Parse(int argc, char** argv) {
  TArgs a;
  int i = ParseOptions("bench_probe", argc, argv,
                       {{"--stamps", [&](const std::string& v) { a.Stamps = v; }},
                        {"--skip", [&](const std::string& v) { a.Skip = std::stol(v); }},
                        {"--cycles", [&](const std::string& v) { a.Cycles = std::stol(v); }},
                        {"--seconds", [&](const std::string& v) { a.Seconds = std::stod(v); }},
                        {"--output", [&](const std::string& v) { a.Output = v; }}});
  for (++i; i < argc; ++i) a.Command.push_back(argv[i]);
  a.Command.push_back(nullptr);
  if (a.Stamps.empty() || a.Command.size() < 2 || (a.Cycles <= 0 && a.Seconds <= 0))
    Die("bench_probe", "usage: bench_probe --stamps FILE --skip W (--cycles N | --seconds S) -- PROGRAM ARGS...");
  return a;
}

pid_t Spawn(const TArgs& a) {
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    const int out = ::open(a.Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    execvp(a.Command[0], a.Command.data());
    std::perror(a.Command[0]);
    _exit(127);
  }
  return pid;
}

// Value requests in the stamps file so far, read on from where the last look ended.
class TRequestCounter {
 public:
  explicit TRequestCounter(const std::string& path) : path_(path) {}
  long Count() {
    std::ifstream in(path_);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written: read it again next time
      offset_ += line.size() + 1;
      const auto s = ParseStamp(line);
      if (s && IsValueRequest(*s)) ++count_;
    }
    return count_;
  }

 private:
  std::string path_;
  std::size_t offset_ = 0;
  long count_ = 0;
};

struct TSample {
  long Requests = 0;
  std::int64_t CpuNs = 0;
  std::int64_t RssKib = 0;
  std::int64_t AtNs = 0;
};

TSample Take(pid_t pid, long requests) {
  return {requests, ProcessCpuNs(pid).value_or(-1), ResidentKib(pid).value_or(-1), NowNs()};
}

// True when the child has ended; its status then goes into status.
bool Ended(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  const std::int64_t give_up = NowNs() + kStopGraceNs;
  int status = 0;
  while (!Ended(pid, status)) {
    if (NowNs() > give_up) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    SleepUntilNs(NowNs() + kLookEveryNs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const TArgs a = Parse(argc, argv);
  const pid_t pid = Spawn(a);
  TRequestCounter counter(a.Stamps);
  std::optional<TSample> first;
  long last_count = -1;
  std::int64_t last_progress = NowNs();
  for (;;) {
    SleepUntilNs(NowNs() + kLookEveryNs);
    int status = 0;
    if (Ended(pid, status)) Fail(std::string(a.Command[0]) + " ended before the measurement was done");
    const long count = counter.Count();
    if (count != last_count) {
      last_count = count;
      last_progress = NowNs();
    } else if (NowNs() - last_progress > kStuckNs) {
      Stop(pid);
      Fail("no request for 10 s from " + std::string(a.Command[0]));
    }
    if (!first) {
      if (count >= a.Skip) first = Take(pid, count);
      continue;
    }
    const bool done = a.Seconds > 0 ? NowNs() - first->AtNs >= static_cast<std::int64_t>(a.Seconds * 1e9)
                                    : count >= a.Skip + a.Cycles + 1;
    if (!done) continue;
    const TSample last = Take(pid, count);
    Stop(pid);
    std::printf("probe %ld %ld %lld %lld %lld %lld %lld %lld\n", first->Requests, last.Requests,
                static_cast<long long>(first->CpuNs), static_cast<long long>(last.CpuNs),
                static_cast<long long>(first->RssKib), static_cast<long long>(last.RssKib),
                static_cast<long long>(first->AtNs), static_cast<long long>(last.AtNs));
    return 0;
  }
}
