/*
 * Turns text lines and the simulator's stamps into durations. The parsers go through NumberLines,
 * which picks lines by their first word, and each then applies its own rule on how many numbers a
 * line must have. PaceFigures joins the client's view with the simulator's: GroupByRequest cuts
 * the stamps into one group per request, and group n is paired with exchange n, so both inputs
 * must be in the order the requests were made. What doesn't fit is dropped without an error.
 */
#include "bench/figures.h"

#include <cmath>
#include <sstream>
#include <string>

namespace orlenta::bench {
namespace {

// The lines of text that start with this word, split into their numbers after it.
std::vector<std::vector<std::int64_t>> NumberLines(std::string_view text, std::string_view word) {
  std::vector<std::vector<std::int64_t>> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first != word) continue;
    std::vector<std::int64_t> numbers;
    // Stops at the first word that doesn't read as a number, so "pace 10 20 x 30" gives 10 and 20;
    // the line is kept even if no number was read.
    for (long long n = 0; fields >> n;) numbers.push_back(n);
    lines.push_back(std::move(numbers));
  }
  return lines;
}

// The stamps of one exchange: its request and the writes of its reply.
struct TExchangeStamps {
  std::int64_t RequestNs = 0;
  std::vector<TStamp> Writes;
};

std::vector<TExchangeStamps> GroupByRequest(const std::vector<TStamp>& stamps) {
  std::vector<TExchangeStamps> groups;
  for (const TStamp& s : stamps) {
    // Writes stamped before the first request belong to no exchange and are dropped.
    if (s.Request)
      groups.push_back({s.AtNs, {}});
    else if (!groups.empty())
      groups.back().Writes.push_back(s);
  }
  return groups;
}

}  // namespace

std::vector<double> CyclesNs(const std::vector<std::int64_t>& request_times, std::size_t skip, std::size_t cycles) {
  std::vector<double> out;
  // N requests bound N - 1 cycles: five requests with a skip of 2 give two durations, from request
  // 2 to 3 and from 3 to 4.
  for (std::size_t i = skip; i + 1 < request_times.size() && out.size() < cycles; ++i)
    out.push_back(static_cast<double>(request_times[i + 1] - request_times[i]));
  return out;
}

std::vector<double> OverheadsNs(const std::vector<double>& cycles_ns, double pause_ns, const TWireModel& wire) {
  std::vector<double> out;
  out.reserve(cycles_ns.size());
  for (double c : cycles_ns) out.push_back(c - pause_ns - wire.BusyNs());
  return out;
}

std::vector<TPacedExchange> ParsePaceLines(std::string_view text) {
  std::vector<TPacedExchange> out;
  for (auto& numbers : NumberLines(text, "pace")) {
    if (numbers.empty()) continue;
    out.push_back({numbers.front(), std::vector<std::int64_t>(numbers.begin() + 1, numbers.end())});
  }
  return out;
}

std::vector<double> ParseTimeoutLines(std::string_view text) {
  std::vector<double> out;
  for (const auto& numbers : NumberLines(text, "timeout"))
    if (numbers.size() == 2) out.push_back(static_cast<double>(numbers[1] - numbers[0]));
  return out;
}

TPaceFigures PaceFigures(const std::vector<TPacedExchange>& exchanges, const std::vector<TStamp>& stamps,
                         const TWireModel& wire) {
  TPaceFigures f;
  const std::vector<TExchangeStamps> groups = GroupByRequest(stamps);
  for (std::size_t n = 0; n < exchanges.size() && n < groups.size(); ++n) {
    const TPacedExchange& x = exchanges[n];
    const TExchangeStamps& g = groups[n];
    std::size_t written = 0;
    for (const TStamp& w : g.Writes) written += w.Bytes.size();
    // A skipped exchange still uses up its n, so later pairs stay aligned. Without equal byte
    // totals, arrivals couldn't be attributed to writes below.
    if (x.ArrivalsNs.empty() || g.Writes.empty() || written != x.ArrivalsNs.size()) continue;

    for (std::size_t i = 1; i < x.ArrivalsNs.size(); ++i)
      f.SpacingError.push_back(std::abs(static_cast<double>(x.ArrivalsNs[i] - x.ArrivalsNs[i - 1]) - wire.CharNs()));
    f.TurnaroundError.push_back(static_cast<double>(x.ArrivalsNs[0] - x.SentNs) - wire.FirstByteDueNs());
    f.SimTurnaroundError.push_back(static_cast<double>(g.Writes[0].AtNs - g.RequestNs) - wire.FirstByteDueNs());
    f.RequestTransit.push_back(static_cast<double>(g.RequestNs - x.SentNs));
    std::size_t byte = 0;
    for (const TStamp& w : g.Writes) {
      f.SimLateness.push_back(static_cast<double>(w.AtNs - w.DueNs));
      // The index is that of this write's first byte: after a write of 3 bytes, the next one is
      // compared with ArrivalsNs[3].
      f.ReplyTransit.push_back(static_cast<double>(x.ArrivalsNs[byte] - w.AtNs));
      byte += w.Bytes.size();
    }
  }
  return f;
}

double TProbe::CpuNsPerRequest() const {
  return Requests() > 0 ? static_cast<double>(CpuNsEnd - CpuNsStart) / static_cast<double>(Requests()) : 0;
}

std::optional<TProbe> ParseProbeLine(std::string_view text) {
  const auto lines = NumberLines(text, "probe");
  if (lines.empty() || lines.front().size() != 8) return std::nullopt;
  const auto& n = lines.front();
  // Filled by position, start and end side by side, so the order of TProbe's fields must stay that
  // of the line.
  return TProbe{static_cast<long>(n[0]), static_cast<long>(n[1]), n[2], n[3], n[4], n[5], n[6], n[7]};
}

}  // namespace orlenta::bench
