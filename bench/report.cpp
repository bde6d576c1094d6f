// The benchmark's figures from the raw files of one run: one line per configuration on
// standard output and one CSV row per figure.
//
//   bench_report --manifest FILE --csv OUT --skip W --cycles N [--turnaround-ms T]
//
// Each manifest line names one measured block, six words:
//   cycle   CLIENT BAUD PAUSE_MS STAMPS PROBE_OUTPUT [SKIP]
//                                                      a client polling, under bench_probe;
//                                                      SKIP, when given, in place of --skip
//   soak    CLIENT BAUD PAUSE_MS STAMPS PROBE_OUTPUT   the same, long, for memory
//   pace    CLIENT BAUD 0        STAMPS CLIENT_OUTPUT  the reference client's pacing check
//   timeout CLIENT BAUD 0        -      CLIENT_OUTPUT  requests to a silent simulator
// Blocks of one kind, client, speed and pause are pooled. Every cycle is measured at
// the simulator's end, from one value request's arrival to the next one's, so that
// all clients are timed alike whatever they are built with.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/figures.h"
#include "bench/options.h"
#include "bench/stats.h"

using namespace orlenta::bench;

namespace {

constexpr const char* kReference = "reference";
constexpr const char* kWindow = "window";
constexpr const char* kWindowMonitor = "window+monitor";
constexpr const char* kWindowChart = "window+chart";
constexpr const char* kWindowMonitorChart = "window+monitor+chart";

struct TArgs {
  std::string Manifest;
  std::string Csv;
  std::size_t Skip = 10;
  std::size_t Cycles = 100;
  double TurnaroundMs = 2;
};

[[noreturn]] void Fail(const std::string& why) { Die("bench_report", why, 1); }

TArgs Parse(int argc, char** argv) {
  TArgs a;
  ParseOptions("bench_report", argc, argv,
               {{"--manifest", [&](const std::string& v) { a.Manifest = v; }},
                {"--csv", [&](const std::string& v) { a.Csv = v; }},
                {"--skip", [&](const std::string& v) { a.Skip = std::stoul(v); }},
                {"--cycles", [&](const std::string& v) { a.Cycles = std::stoul(v); }},
                {"--turnaround-ms", [&](const std::string& v) { a.TurnaroundMs = std::stod(v); }}});
  if (a.Manifest.empty() || a.Csv.empty()) Die("bench_report", "--manifest FILE and --csv OUT are needed");
  return a;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TKey {
  std::string Kind, Client;
  std::uint32_t Baud = 0;
  int PauseMs = 0;
  auto Tie() const { return std::tie(Kind, Client, Baud, PauseMs); }
  bool operator<(const TKey& o) const { return Tie() < o.Tie(); }
};

// Everything measured for one configuration, pooled over its blocks.
struct TPool {
  std::vector<double> Values;  // cycles, or time-out durations, ns
  std::vector<TProbe> Probes;
  std::vector<TPacedExchange> Paced;
  std::vector<TStamp> PaceStamps;
};

struct TRun {
  std::vector<TKey> Order;  // as first met in the manifest
  std::map<TKey, TPool> Pools;
};

TRun ReadManifest(const TArgs& a) {
  TRun run;
  std::istringstream lines(ReadText(a.Manifest));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    TKey key;
    std::string stamps, output;
    if (!(w >> key.Kind >> key.Client >> key.Baud >> key.PauseMs >> stamps >> output)) continue;
    if (!run.Pools.contains(key)) run.Order.push_back(key);
    TPool& pool = run.Pools[key];
    if (key.Kind == "cycle" || key.Kind == "soak") {
      const auto probe = ParseProbeLine(ReadText(output));
      if (!probe) Fail("no probe line in " + output);
      pool.Probes.push_back(*probe);
      if (key.Kind == "cycle") {
        std::size_t skip = a.Skip;
        if (std::size_t own = 0; w >> own) skip = own;  // a seventh word, when there is one
        const std::vector<double> cycles = CyclesNs(ValueRequestTimes(ReadStampFile(stamps)), skip, a.Cycles);
        pool.Values.insert(pool.Values.end(), cycles.begin(), cycles.end());
      }
    } else if (key.Kind == "pace") {
      // Exchanges and stamps stay matched only within one block.
      if (!pool.Paced.empty()) Fail("one pacing check per speed");
      pool.Paced = ParsePaceLines(ReadText(output));
      pool.PaceStamps = ReadStampFile(stamps);
    } else if (key.Kind == "timeout") {
      const std::vector<double> t = ParseTimeoutLines(ReadText(output));
      pool.Values.insert(pool.Values.end(), t.begin(), t.end());
    }
  }
  return run;
}

double Ms(double ns) { return ns / 1e6; }
double Us(double ns) { return ns / 1e3; }

double MedianOf(std::vector<double> v) { return Summarize(std::move(v)).Median; }

// One CSV row; blank where a column does not apply.
struct TRow {
  std::string Figure, Client;
  std::uint32_t Baud = 0;
  int PauseMs = 0;
  std::size_t N = 0;
  std::optional<TSummary> Ms;  // min, median, p95, max in ms
  std::optional<double> OverheadMedianMs, OverheadP95Ms, OverheadRatio, LineUse, CpuUs, RssStartKib, RssEndKib;
};

TRow Row(std::string figure, const TKey& k, std::size_t n) {
  TRow r;
  r.Figure = std::move(figure);
  r.Client = k.Client;
  r.Baud = k.Baud;
  r.PauseMs = k.PauseMs;
  r.N = n;
  return r;
}

std::string Cell(const std::optional<double>& v, int decimals) {
  if (!v) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
  return buf;
}

void WriteCsv(const std::string& path, const std::vector<TRow>& rows) {
  std::ofstream out(path);
  if (!out) Fail("cannot write " + path);
  out << "figure,client,baud,pause_ms,n,min_ms,median_ms,p95_ms,max_ms,overhead_median_ms,overhead_p95_ms,"
         "overhead_ratio,line_use,cpu_us_per_exchange,rss_start_kib,rss_end_kib\n";
  for (const TRow& r : rows) {
    auto ms = [&](double TSummary::*field) { return r.Ms ? Cell((*r.Ms).*field, 4) : std::string(); };
    out << r.Figure << ',' << r.Client << ',' << r.Baud << ',' << r.PauseMs << ',' << r.N << ',' << ms(&TSummary::Min)
        << ',' << ms(&TSummary::Median) << ',' << ms(&TSummary::P95) << ',' << ms(&TSummary::Max) << ','
        << Cell(r.OverheadMedianMs, 4) << ',' << Cell(r.OverheadP95Ms, 4) << ',' << Cell(r.OverheadRatio, 2) << ','
        << Cell(r.LineUse, 3) << ',' << Cell(r.CpuUs, 1) << ',' << Cell(r.RssStartKib, 0) << ',' << Cell(r.RssEndKib, 0)
        << '\n';
  }
}

TSummary InMs(const std::vector<double>& ns) {
  TSummary s = Summarize(ns);
  for (double* v : {&s.Min, &s.Median, &s.P95, &s.Max}) *v = Ms(*v);
  return s;
}

class TReport {
 public:
  TReport(const TArgs& a, TRun run) : a_(a), run_(std::move(run)) {}

  void Pacing() {
    for (const TKey& k : Section("pace", "Pacing of orlenta-sim --pace against its model (measured - model, µs):")) {
      const TPool& p = run_.Pools.at(k);
      const TPaceFigures f = PaceFigures(p.Paced, p.PaceStamps, Wire(k.Baud));
      const std::pair<const char*, const std::vector<double>*> figures[] = {
          {"byte spacing, at the client (absolute)", &f.SpacingError},
          {"turnaround, at the client", &f.TurnaroundError},
          {"each write after its due time, at the simulator", &f.SimLateness},
          {"turnaround, at the simulator", &f.SimTurnaroundError},
          {"request through the pty (not in the model)", &f.RequestTransit},
          {"reply byte through the pty (not in the model)", &f.ReplyTransit},
      };
      const char* names[] = {"pace_spacing_error",        "pace_turnaround_error", "pace_sim_lateness",
                             "pace_sim_turnaround_error", "pace_request_transit",  "pace_reply_transit"};
      for (std::size_t i = 0; i < std::size(figures); ++i) {
        const TSummary s = Summarize(*figures[i].second);
        std::printf("  %6u Bd  %-48s median %7.1f  p95 %7.1f  max %8.1f  (n %zu)\n", k.Baud, figures[i].first,
                    Us(s.Median), Us(s.P95), Us(s.Max), s.Count);
        TRow row = Row(names[i], k, s.Count);
        row.Ms = InMs(*figures[i].second);
        rows_.push_back(row);
      }
    }
  }

  void Cycles() {
    std::printf("\nReadings cycle, 3 parameters, cycle measured at the simulator (ms: median / p95 / max):\n");
    std::printf("  %-8s %-6s %-20s %5s  %-24s %-16s %6s %6s %9s %13s\n", "speed", "pause", "client", "n", "cycle",
                "overhead med/p95", "ratio", "line", "CPU/exch", "RSS MiB");
    for (const TKey& k : Section("cycle")) {
      const TPool& p = run_.Pools.at(k);
      const TWireModel wire = Wire(k.Baud);
      const double pause_ns = k.PauseMs * 1e6;
      const TSummary cycle = Summarize(p.Values);
      const TSummary over = Summarize(OverheadsNs(p.Values, pause_ns, wire));
      const double reference = ReferenceOverheadNs(k);
      const std::optional<double> ratio = reference > 0 ? std::optional<double>(over.Median / reference) : std::nullopt;
      const double line_use = cycle.Median > 0 ? wire.BusyNs() / cycle.Median : 0;
      // CPU per exchange is the median over the rounds: on a shared machine a round now
      // and then comes out many times dearer than the others (the host was busy), and
      // would decide a mean alone.
      std::vector<double> cpu_per_request, rss_start, rss_end;
      for (const TProbe& probe : p.Probes) {
        if (probe.Requests() > 0) cpu_per_request.push_back(probe.CpuNsPerRequest());
        rss_start.push_back(static_cast<double>(probe.RssKibStart));
        rss_end.push_back(static_cast<double>(probe.RssKibEnd));
      }
      const double cpu_us = cpu_per_request.empty() ? 0 : Us(MedianOf(cpu_per_request));
      std::printf("  %6u Bd %3d ms %-20s %5zu  %6.2f / %6.2f / %6.2f   %6.3f / %6.3f  %5.2fx %5.1f%% %6.0f µs %6.1f\n",
                  k.Baud, k.PauseMs, k.Client.c_str(), cycle.Count, Ms(cycle.Median), Ms(cycle.P95), Ms(cycle.Max),
                  Ms(over.Median), Ms(over.P95), ratio.value_or(0), 100 * line_use, cpu_us, MedianOf(rss_end) / 1024);
      TRow row = Row("cycle", k, cycle.Count);
      row.Ms = InMs(p.Values);
      row.OverheadMedianMs = Ms(over.Median);
      row.OverheadP95Ms = Ms(over.P95);
      row.OverheadRatio = ratio;
      row.LineUse = line_use;
      row.CpuUs = cpu_us;
      row.RssStartKib = MedianOf(rss_start);
      row.RssEndKib = MedianOf(rss_end);
      rows_.push_back(row);
    }
  }

  // What the windows beside the readings cost: the overhead median of the window with
  // them open minus that of the window alone, same speed and pause.
  void OpenWindowsCost() {
    const struct {
      const char* Client;
      const char* Figure;
      const char* Heading;
    } costs[] = {
        {kWindowMonitor, "monitor_overhead", "the traffic monitor open minus closed"},
        {kWindowChart, "chart_overhead", "the trend chart open minus closed"},
        {kWindowMonitorChart, "monitor_chart_overhead", "the monitor and the chart open minus neither"},
    };
    for (const auto& cost : costs) {
      bool headed = false;
      for (const TKey& k : Section("cycle")) {
        if (k.Client != cost.Client) continue;
        const TKey closed{k.Kind, kWindow, k.Baud, k.PauseMs};
        if (!run_.Pools.contains(closed)) continue;
        if (!headed) std::printf("\nOverhead with %s (median; target < 0.1 ms):\n", cost.Heading);
        headed = true;
        const TWireModel wire = Wire(k.Baud);
        const TSummary open = Summarize(OverheadsNs(run_.Pools.at(k).Values, k.PauseMs * 1e6, wire));
        const TSummary shut = Summarize(OverheadsNs(run_.Pools.at(closed).Values, k.PauseMs * 1e6, wire));
        const double diff = open.Median - shut.Median;
        std::printf("  %6u Bd %3d ms  %+7.3f ms  %s\n", k.Baud, k.PauseMs, Ms(diff), Ms(diff) < 0.1 ? "ok" : "OVER");
        TRow row = Row(cost.Figure, closed, std::min(open.Count, shut.Count));
        row.OverheadMedianMs = Ms(diff);
        row.OverheadP95Ms = Ms(open.P95 - shut.P95);
        rows_.push_back(row);
      }
    }
  }

  void Timeouts() {
    for (const TKey& k : Section("timeout", "\nReply time-out, request written to no-answer end (ms):")) {
      const TSummary s = InMs(run_.Pools.at(k).Values);
      std::printf("  %-15s n %2zu  min %8.3f  median %8.3f  max %8.3f  spread %6.3f\n", k.Client.c_str(), s.Count,
                  s.Min, s.Median, s.Max, s.Max - s.Min);
      TRow row = Row("timeout", k, s.Count);
      row.Ms = s;
      rows_.push_back(row);
    }
  }

  void Soak() {
    for (const TKey& k : Section("soak", "\nMemory over a long poll:")) {
      for (const TProbe& p : run_.Pools.at(k).Probes) {
        const double seconds = static_cast<double>(p.AtNsEnd - p.AtNsStart) / 1e9;
        std::printf(
            "  %-15s %6u Bd pause %d ms: %ld exchanges in %.0f s, RSS %.1f MiB after start, %.1f MiB after; "
            "CPU %.0f µs/exchange\n",
            k.Client.c_str(), k.Baud, k.PauseMs, p.Requests(), seconds, p.RssKibStart / 1024.0, p.RssKibEnd / 1024.0,
            Us(p.CpuNsPerRequest()));
        TRow row = Row("soak", k, static_cast<std::size_t>(p.Requests()));
        row.CpuUs = Us(p.CpuNsPerRequest());
        row.RssStartKib = static_cast<double>(p.RssKibStart);
        row.RssEndKib = static_cast<double>(p.RssKibEnd);
        rows_.push_back(row);
      }
    }
  }

  const std::vector<TRow>& Rows() const { return rows_; }

 private:
  TWireModel Wire(std::uint32_t baud) const { return {baud, a_.TurnaroundMs * 1e6}; }

  // The configurations of one kind, in the manifest's order; the heading is printed
  // when there is any.
  std::vector<TKey> Section(const std::string& kind, const char* heading = nullptr) const {
    std::vector<TKey> keys;
    for (const TKey& k : run_.Order)
      if (k.Kind == kind) keys.push_back(k);
    if (heading && !keys.empty()) std::printf("%s\n", heading);
    return keys;
  }

  double ReferenceOverheadNs(const TKey& k) const {
    const auto it = run_.Pools.find({k.Kind, kReference, k.Baud, k.PauseMs});
    if (it == run_.Pools.end()) return 0;
    return Summarize(OverheadsNs(it->second.Values, k.PauseMs * 1e6, Wire(k.Baud))).Median;
  }

  const TArgs& a_;
  TRun run_;
  std::vector<TRow> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  const TArgs a = Parse(argc, argv);
  TReport report(a, ReadManifest(a));
  report.Pacing();
  report.Cycles();
  report.OpenWindowsCost();
  report.Timeouts();
  report.Soak();
  WriteCsv(a.Csv, report.Rows());
  std::printf("\nCSV: %s\n", a.Csv.c_str());
  return 0;
}
