// Resident memory of a running process, sampled at a steady rate until it ends, for the
// slope of a long poll: bench_probe gives only the first and the last sample.
//
//   rss_trace --pid PID [--every-ms 1000] [--output FILE]
//
// One line per sample, in the order taken:
//   rss AT_NS KIB        AT_NS on the monotonic clock
#include <cstdio>
#include <string>

#include "bench/monotonic.h"
#include "bench/options.h"
#include "bench/proc_usage.h"

using namespace orlenta::bench;

int main(int argc, char** argv) {
  long pid = 0;
  long every_ms = 1000;
  std::string output;
  ParseOptions("rss_trace", argc, argv,
               {{"--pid", [&](const std::string& v) { pid = std::stol(v); }},
                {"--every-ms", [&](const std::string& v) { every_ms = std::stol(v); }},
                {"--output", [&](const std::string& v) { output = v; }}});
  if (pid <= 0 || every_ms <= 0) Die("rss_trace", "usage: rss_trace --pid PID [--every-ms MS] [--output FILE]");
  std::FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "w");
  if (!out) Die("rss_trace", "cannot write " + output, 1);
  // On a fixed grid from the start, so that the samples stay evenly spaced.
  const std::int64_t start = NowNs();
  for (long n = 0;; ++n) {
    SleepUntilNs(start + n * every_ms * 1'000'000);
    const auto kib = ResidentKib(static_cast<pid_t>(pid));
    if (!kib) break;  // it has ended
    std::fprintf(out, "rss %lld %lld\n", static_cast<long long>(NowNs()), static_cast<long long>(*kib));
    std::fflush(out);
  }
  if (out != stdout) std::fclose(out);
  return 0;
}
