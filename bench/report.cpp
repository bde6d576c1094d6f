// The benchmark's figures from the raw files of one run: one line per configuration on
// standard output and one CSV row per figure.
//
//   bench_report --manifest FILE --csv OUT --skip W --cycles N [--turnaround-ms T]
//
// Each manifest line names one measured block, six words:
//   cycle   CLIENT BAUD PAUSE_MS STAMPS PROBE_OUTPUT [SKIP [CYCLES]]
//                                                      a client polling, under bench_probe;
//                                                      SKIP and CYCLES, when given, in place
//                                                      of --skip and --cycles
//   soak    CLIENT BAUD PAUSE_MS STAMPS PROBE_OUTPUT   the same, long, for memory
//   pace    CLIENT BAUD 0        STAMPS CLIENT_OUTPUT  the reference client's pacing check
//   timeout CLIENT BAUD 0        -      CLIENT_OUTPUT  requests to a silent simulator
//   modbus  CLIENT BAUD PAUSE_MS PROBE_OUTPUT LOAD_OUTPUT
//                                                      the Modbus load client beside the
//                                                      gateway: its requests sent while the
//                                                      probe measured
//   mqtt    CLIENT BAUD PAUSE_MS STAMPS SUBSCRIBER_OUTPUT PROBE_OUTPUT
//                                                      state messages matched to the replies
//                                                      they carry, those that came while the
//                                                      probe measured
//   rss     CLIENT BAUD PAUSE_MS -      TRACE          resident memory sampled over a soak
// Blocks of one kind, client, speed and pause are pooled. Every cycle is measured at
// the simulator's end, from one value request's arrival to the next one's, so that
// all clients are timed alike whatever they are built with.
#include <algorithm>
#include <cmath>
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
#include "bench/gateway_figures.h"
#include "bench/options.h"
#include "bench/stats.h"

using namespace orlenta::bench;

namespace {

constexpr const char* kReference = "reference";
constexpr const char* kWindow = "window";
constexpr const char* kWindowMonitor = "window+monitor";
constexpr const char* kWindowChart = "window+chart";
constexpr const char* kWindowMonitorChart = "window+monitor+chart";
// The line overview polling the window's one meter: its overhead per exchange against
// the window's readings cycle, within the window's own spread from round to round.
constexpr const char* kOverview = "overview";

// The gateway's targets. Its line over eight meters, with a pause: overhead median and
// CPU per exchange within these multiples of the reference's; at pause 0 the line this
// busy at least.
constexpr const char* kGateway = "gateway8";
constexpr double kGatewayOverheadRatio = 1.5;
constexpr double kGatewayCpuRatio = 2.0;
std::optional<double> GatewayLineUseTarget(std::uint32_t baud) {
  if (baud == 9600) return 0.97;
  if (baud == 115200) return 0.93;
  return std::nullopt;
}
// Modbus TCP under load: the answers' p99, and what the load adds to the line's
// overhead median; a "+load" client is measured against the same without the suffix.
constexpr double kModbusP99Ms = 2.0;
constexpr double kModbusOverheadGrowthMs = 0.1;
constexpr std::string_view kLoadSuffix = "+load";
// MQTT: the reply's last byte to the state message at a subscriber, median.
constexpr double kMqttMedianMs = 5.0;
// Memory over a soak: flat is a least-squares slope under this, after the first tenth
// of the samples (start-up, the first connections); a soak shorter than two minutes
// cannot tell a slow leak from a heap that is still settling and is not judged.
constexpr double kRssSlopeKibPerHour = 1024;
constexpr std::int64_t kShortestJudgedSoakNs = 120'000'000'000;

const char* Verdict(bool pass) { return pass ? "ok" : "NOT MET"; }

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
  std::vector<std::vector<double>> Blocks;  // the cycles of each block apart, ns
  std::vector<TProbe> Probes;
  std::vector<TPacedExchange> Paced;
  std::vector<TStamp> PaceStamps;
  TModbusFigures Modbus;
  TStateLatencies States;
  std::vector<TRssTrace> Traces;
};

// The gateway is stopped as soon as the probe's last sample is taken: a request sent
// just before may find it going. Those of the last moments are left out.
constexpr std::int64_t kStopMarginNs = 100'000'000;

TProbe ProbeOf(const std::string& path);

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
      pool.Probes.push_back(ProbeOf(output));
      if (key.Kind == "cycle") {
        std::size_t skip = a.Skip, count = a.Cycles;
        if (std::size_t own = 0; w >> own) skip = own;   // a seventh word, when there is one
        if (std::size_t own = 0; w >> own) count = own;  // and an eighth
        const std::vector<double> cycles = CyclesNs(ValueRequestTimes(ReadStampFile(stamps)), skip, count);
        pool.Values.insert(pool.Values.end(), cycles.begin(), cycles.end());
        pool.Blocks.push_back(cycles);
      }
    } else if (key.Kind == "modbus") {
      const TProbe probe = ProbeOf(stamps);  // the fifth word names the probe's output here
      const TModbusFigures f =
          ModbusFigures(ParseModbusLines(ReadText(output)), probe.AtNsStart, probe.AtNsEnd - kStopMarginNs);
      TModbusFigures& all = pool.Modbus;
      all.LatenciesNs.insert(all.LatenciesNs.end(), f.LatenciesNs.begin(), f.LatenciesNs.end());
      all.Registers += f.Registers;
      all.Exceptions += f.Exceptions;
      all.Unanswered += f.Unanswered;
      all.Nonsense += f.Nonsense;
    } else if (key.Kind == "mqtt") {
      std::string probe_output;
      if (!(w >> probe_output)) Fail("an mqtt line without its probe's output: " + line);
      const TProbe probe = ProbeOf(probe_output);
      const TStateLatencies f = StateLatencies(ValueReplies(ReadStampFile(stamps)), ParseStateLines(ReadText(output)),
                                               probe.AtNsStart, probe.AtNsEnd);
      pool.States.LatenciesNs.insert(pool.States.LatenciesNs.end(), f.LatenciesNs.begin(), f.LatenciesNs.end());
      pool.States.Unmatched += f.Unmatched;
    } else if (key.Kind == "rss") {
      pool.Traces.push_back(ParseRssTrace(ReadText(output)));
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

TProbe ProbeOf(const std::string& path) {
  const auto probe = ParseProbeLine(ReadText(path));
  if (!probe) Fail("no probe line in " + path);
  return *probe;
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
  // A figure with a target: its p99 where that is what is judged, the figure itself
  // where it has no column of its own, the bound and whether it was kept.
  std::optional<double> P99Ms, Value, Target;
  std::optional<bool> Pass;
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
         "overhead_ratio,line_use,cpu_us_per_exchange,rss_start_kib,rss_end_kib,p99_ms,value,target,pass\n";
  for (const TRow& r : rows) {
    auto ms = [&](double TSummary::*field) { return r.Ms ? Cell((*r.Ms).*field, 4) : std::string(); };
    out << r.Figure << ',' << r.Client << ',' << r.Baud << ',' << r.PauseMs << ',' << r.N << ',' << ms(&TSummary::Min)
        << ',' << ms(&TSummary::Median) << ',' << ms(&TSummary::P95) << ',' << ms(&TSummary::Max) << ','
        << Cell(r.OverheadMedianMs, 4) << ',' << Cell(r.OverheadP95Ms, 4) << ',' << Cell(r.OverheadRatio, 2) << ','
        << Cell(r.LineUse, 3) << ',' << Cell(r.CpuUs, 1) << ',' << Cell(r.RssStartKib, 0) << ',' << Cell(r.RssEndKib, 0)
        << ',' << Cell(r.P99Ms, 4) << ',' << Cell(r.Value, 4) << ',' << Cell(r.Target, 4) << ','
        << (r.Pass ? (*r.Pass ? "yes" : "no") : "") << '\n';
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

  // The overview's line cycle beside the readings cycle on the same meter: the
  // difference of their overhead medians per exchange (three a cycle) against the
  // spread of the window's own block medians over the rounds.
  void OverviewBesideReadings() {
    bool headed = false;
    for (const TKey& k : Section("cycle")) {
      if (k.Client != kOverview) continue;
      const TKey window{k.Kind, kWindow, k.Baud, k.PauseMs};
      if (!run_.Pools.contains(window)) continue;
      if (!headed)
        std::printf("\nThe line overview beside the readings cycle, overhead per exchange (ms; target: the "
                    "difference within the window's spread over the rounds):\n");
      headed = true;
      const TWireModel wire = Wire(k.Baud);
      const double pause_ns = k.PauseMs * 1e6;
      const auto per_exchange = [&](const std::vector<double>& cycles) {
        return Summarize(OverheadsNs(cycles, pause_ns, wire)).Median / 3;
      };
      const TPool& shown = run_.Pools.at(window);
      std::vector<double> blocks;
      for (const std::vector<double>& b : shown.Blocks)
        if (!b.empty()) blocks.push_back(per_exchange(b));
      const double spread =
          blocks.empty() ? 0 : *std::max_element(blocks.begin(), blocks.end()) - *std::min_element(blocks.begin(), blocks.end());
      const double overview = per_exchange(run_.Pools.at(k).Values);
      const double readings = per_exchange(shown.Values);
      const double diff = overview - readings;
      const bool pass = std::abs(diff) <= spread;
      std::printf("  %6u Bd %3d ms  overview %7.3f  readings %7.3f  difference %+7.3f  spread %6.3f  %s\n", k.Baud,
                  k.PauseMs, Ms(overview), Ms(readings), Ms(diff), Ms(spread), Verdict(pass));
      TRow row = Row("overview_overhead_difference", k, run_.Pools.at(k).Values.size());
      row.Value = Ms(diff);
      row.Target = Ms(spread);
      row.Pass = pass;
      rows_.push_back(row);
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

  // The gateway's line over eight meters against its targets.
  void GatewayTargets() {
    bool headed = false;
    for (const TKey& k : Section("cycle")) {
      if (k.Client != kGateway) continue;
      if (!headed) std::printf("\nThe gateway polling 8 meters x 3 parameters (%s) against its targets:\n", kGateway);
      headed = true;
      const TPool& p = run_.Pools.at(k);
      const TWireModel wire = Wire(k.Baud);
      if (k.PauseMs == 0) {
        const double cycle = Summarize(p.Values).Median;
        const double use = cycle > 0 ? wire.BusyNs() / cycle : 0;
        const std::optional<double> target = GatewayLineUseTarget(k.Baud);
        TRow row = Row("gateway_line_use", k, p.Values.size());
        row.Value = use;
        row.Target = target;
        if (target) row.Pass = use >= *target;
        std::printf("  %6u Bd %3d ms  line use %5.1f %%", k.Baud, k.PauseMs, 100 * use);
        if (target) std::printf(" (target at least %.0f %%)  %s", 100 * *target, Verdict(*row.Pass));
        std::printf("\n");
        rows_.push_back(row);
        continue;
      }
      const TKey reference{k.Kind, kReference, k.Baud, k.PauseMs};
      const double over_ref = ReferenceOverheadNs(k);
      const double over = Summarize(OverheadsNs(p.Values, k.PauseMs * 1e6, wire)).Median;
      const double cpu_ref = run_.Pools.contains(reference) ? MedianCpuNs(run_.Pools.at(reference)) : 0;
      const double cpu = MedianCpuNs(p);
      TRow overhead = Row("gateway_overhead_ratio", k, p.Values.size());
      overhead.Target = kGatewayOverheadRatio;
      if (over_ref > 0) {
        overhead.Value = over / over_ref;
        overhead.Pass = *overhead.Value <= kGatewayOverheadRatio;
      }
      TRow processor = Row("gateway_cpu_ratio", k, p.Probes.size());
      processor.Target = kGatewayCpuRatio;
      if (cpu_ref > 0) {
        processor.Value = cpu / cpu_ref;
        processor.Pass = *processor.Value <= kGatewayCpuRatio;
      }
      const auto judged = [](const TRow& r) { return r.Pass ? Verdict(*r.Pass) : "no reference"; };
      std::printf(
          "  %6u Bd %3d ms  overhead median %5.2fx the reference's (target at most %.1fx) %-7s  "
          "CPU per exchange %5.2fx (at most %.1fx) %s\n",
          k.Baud, k.PauseMs, overhead.Value.value_or(0), kGatewayOverheadRatio, judged(overhead),
          processor.Value.value_or(0), kGatewayCpuRatio, judged(processor));
      rows_.push_back(overhead);
      rows_.push_back(processor);
    }
  }

  // Modbus TCP answers to the load client, and what serving them costs the line.
  void GatewayModbus() {
    for (const TKey& k : Section("modbus",
                                 "\nModbus TCP answers to the load client while the gateway polls "
                                 "(request sent to answer read; ms):")) {
      const TModbusFigures& m = run_.Pools.at(k).Modbus;
      std::vector<double> sorted = m.LatenciesNs;
      std::ranges::sort(sorted);
      const TSummary s = InMs(sorted);
      const double p99 = Ms(NearestRank(sorted, 99));
      TRow row = Row("modbus_latency", k, sorted.size());
      row.Ms = s;
      row.P99Ms = p99;
      row.Value = static_cast<double>(m.Unanswered + m.Nonsense);
      row.Target = kModbusP99Ms;
      row.Pass = !sorted.empty() && p99 <= kModbusP99Ms;
      std::printf(
          "  %-22s %6u Bd %3d ms  n %6zu (%zu exceptions, %zu unanswered, %zu wrong)  p50 %.3f  p99 %.3f  "
          "max %.3f  (target p99 at most %.0f ms)  %s\n",
          k.Client.c_str(), k.Baud, k.PauseMs, sorted.size(), m.Exceptions, m.Unanswered, m.Nonsense, s.Median, p99,
          s.Max, kModbusP99Ms, Verdict(*row.Pass));
      rows_.push_back(row);

      if (!k.Client.ends_with(kLoadSuffix)) continue;
      const TKey loaded{"cycle", k.Client, k.Baud, k.PauseMs};
      const TKey idle{"cycle", k.Client.substr(0, k.Client.size() - kLoadSuffix.size()), k.Baud, k.PauseMs};
      if (!run_.Pools.contains(loaded) || !run_.Pools.contains(idle)) continue;
      const TWireModel wire = Wire(k.Baud);
      const TSummary with = Summarize(OverheadsNs(run_.Pools.at(loaded).Values, k.PauseMs * 1e6, wire));
      const TSummary without = Summarize(OverheadsNs(run_.Pools.at(idle).Values, k.PauseMs * 1e6, wire));
      const double growth = Ms(with.Median - without.Median);
      TRow cost = Row("modbus_overhead_growth", idle, std::min(with.Count, without.Count));
      cost.OverheadMedianMs = growth;
      cost.OverheadP95Ms = Ms(with.P95 - without.P95);
      cost.Target = kModbusOverheadGrowthMs;
      cost.Pass = growth < kModbusOverheadGrowthMs;
      std::printf(
          "  line overhead median %.3f ms without the clients (%s), %.3f ms with: %+.3f ms "
          "(target under %.1f ms)  %s\n",
          Ms(without.Median), idle.Client.c_str(), Ms(with.Median), growth, kModbusOverheadGrowthMs,
          Verdict(*cost.Pass));
      rows_.push_back(cost);
    }
  }

  void GatewayMqtt() {
    for (const TKey& k : Section("mqtt",
                                 "\nMQTT state messages, the reply's last byte at the simulator to the "
                                 "message at a subscriber (ms):")) {
      const TStateLatencies& st = run_.Pools.at(k).States;
      const TSummary s = InMs(st.LatenciesNs);
      TRow row = Row("mqtt_latency", k, s.Count);
      row.Ms = s;
      row.Value = static_cast<double>(st.Unmatched);
      row.Target = kMqttMedianMs;
      row.Pass = s.Count > 0 && s.Median <= kMqttMedianMs;
      std::printf(
          "  %-22s %6u Bd %3d ms  n %5zu (%zu unmatched)  min %.3f  median %.3f  p95 %.3f  max %.3f  "
          "(target median at most %.0f ms)  %s\n",
          k.Client.c_str(), k.Baud, k.PauseMs, s.Count, st.Unmatched, s.Min, s.Median, s.P95, s.Max, kMqttMedianMs,
          Verdict(*row.Pass));
      rows_.push_back(row);
    }
  }

  void GatewayMemory() {
    for (const TKey& k : Section("rss", "\nThe gateway's resident memory over a long poll, sampled every second:")) {
      for (const TRssTrace& t : run_.Pools.at(k).Traces) {
        if (t.Samples.size() < 2) {
          std::printf("  %-15s too few samples\n", k.Client.c_str());
          continue;
        }
        const std::vector<TRssSample> settled(t.Samples.begin() + static_cast<std::ptrdiff_t>(t.Samples.size() / 10),
                                              t.Samples.end());
        const std::int64_t span = t.Samples.back().AtNs - t.Samples.front().AtNs;
        const double slope = RssSlopeKibPerHour(settled);
        TRow row = Row("gateway_rss_slope", k, t.Samples.size());
        row.RssStartKib = static_cast<double>(settled.front().Kib);
        row.RssEndKib = static_cast<double>(t.Samples.back().Kib);
        row.Value = slope;
        row.Target = kRssSlopeKibPerHour;
        if (span >= kShortestJudgedSoakNs) row.Pass = slope < kRssSlopeKibPerHour;
        std::printf(
            "  %-15s %6u Bd pause %d ms, %.0f s with %ld meter faults and %ld broker restarts: RSS %.1f MiB "
            "after the first tenth, %.1f MiB at the end, slope %+.0f KiB/h (flat: under %.0f KiB/h)  %s\n",
            k.Client.c_str(), k.Baud, k.PauseMs, static_cast<double>(span) / 1e9, t.Faults, t.BrokerRestarts,
            *row.RssStartKib / 1024, *row.RssEndKib / 1024, slope, kRssSlopeKibPerHour,
            row.Pass ? Verdict(*row.Pass) : "too short to judge");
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

  // CPU per exchange, the median over the blocks, as the cycle table has it.
  static double MedianCpuNs(const TPool& p) {
    std::vector<double> per_request;
    for (const TProbe& probe : p.Probes)
      if (probe.Requests() > 0) per_request.push_back(probe.CpuNsPerRequest());
    return per_request.empty() ? 0 : MedianOf(per_request);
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
  report.OverviewBesideReadings();
  report.GatewayTargets();
  report.GatewayModbus();
  report.GatewayMqtt();
  report.Timeouts();
  report.Soak();
  report.GatewayMemory();
  WriteCsv(a.Csv, report.Rows());
  std::printf("\nCSV: %s\n", a.Csv.c_str());
  return 0;
}
