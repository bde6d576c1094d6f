#pragma once
// From raw times to the figures the benchmark reports. No I/O: the report program
// reads the files, these turn what they hold into durations.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bench/stamps.h"
#include "bench/wire_model.h"

namespace orlenta::bench {

// The cycles between consecutive value requests: the first `skip` requests are left
// out (start-up, the characteristics), then at most `cycles` durations, in ns.
std::vector<double> CyclesNs(const std::vector<std::int64_t>& request_times, std::size_t skip, std::size_t cycles);

// What a cycle has beyond the pause and the wire: cycle - pause - request on the wire -
// turnaround - reply on the wire.
std::vector<double> OverheadsNs(const std::vector<double>& cycles_ns, double pause_ns, const TWireModel& wire);

// One exchange of the reference client's pacing check: when its request was written,
// when each reply byte came.
struct TPacedExchange {
  std::int64_t SentNs = 0;
  std::vector<std::int64_t> ArrivalsNs;
};

// "pace SENT B0 B1 ..." lines; other lines are passed over.
std::vector<TPacedExchange> ParsePaceLines(std::string_view text);

// "timeout SENT END" lines as durations in ns.
std::vector<double> ParseTimeoutLines(std::string_view text);

// How the simulator's pacing compares with its model, each as measured minus model, ns.
struct TPaceFigures {
  std::vector<double> SpacingError;        // between reply bytes at the client, absolute
  std::vector<double> TurnaroundError;     // request written to first byte, at the client
  std::vector<double> SimLateness;         // each write after its due time, at the simulator
  std::vector<double> SimTurnaroundError;  // request in to first byte out, at the simulator
  std::vector<double> RequestTransit;      // client's write to the simulator's read
  std::vector<double> ReplyTransit;        // simulator's write to the client's read
};

// The exchanges and the stamps of the same run, matched in order: the n-th request
// stamped is the n-th exchange. An exchange whose bytes do not all show is left out.
TPaceFigures PaceFigures(const std::vector<TPacedExchange>& exchanges, const std::vector<TStamp>& stamps,
                         const TWireModel& wire);

// One line of bench_probe.
struct TProbe {
  long RequestsStart = 0, RequestsEnd = 0;
  std::int64_t CpuNsStart = 0, CpuNsEnd = 0;
  std::int64_t RssKibStart = 0, RssKibEnd = 0;
  std::int64_t AtNsStart = 0, AtNsEnd = 0;

  long Requests() const { return RequestsEnd - RequestsStart; }
  double CpuNsPerRequest() const;  // 0 without requests
};
std::optional<TProbe> ParseProbeLine(std::string_view text);

}  // namespace orlenta::bench
