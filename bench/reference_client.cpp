// The reference client: the readings cycle's exchanges with nothing but termios, ppoll,
// a timerfd and clock_nanosleep on absolute deadlines, the floor this machine allows. The value
// of parameters 1, 2, 3 in turn, the pause after each reply, the same frames as the
// tool. It also checks the simulator's pacing and times the reply time-out.
//
//   reference_client --link PATH [--baud N] [--address A] [--pause MS] [--count N]
//   reference_client --link PATH ... --pace-check K   byte arrival times of K exchanges
//   reference_client --link PATH ... --silent K       K requests left unanswered
//
// Polling runs until SIGTERM or SIGINT (or --count exchanges); on a failed exchange it
// stops with status 1. Figures go to standard output, one per line, in nanoseconds on
// the monotonic clock:
//   pace SENT B0 B1 ... B9     when the request was written, when each reply byte came
//   timeout SENT END           when the request was written, when the wait ended
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/prctl.h>
#include <vector>

#include "bench/monotonic.h"
#include "bench/options.h"
#include "bench/raw_line.h"
#include "protocol/frame.h"
#include "protocol/reply.h"
#include "protocol/typeCMD.h"

using namespace orlenta;
using namespace orlenta::bench;

namespace {

constexpr std::int64_t kReplyTimeoutNs = 1'000'000'000;  // the tool's: 1 s of silence

volatile std::sig_atomic_t stop_requested = 0;
extern "C" void OnStop(int) { stop_requested = 1; }

struct TArgs {
  std::string Link;
  std::uint32_t Baud = 9600;
  std::uint16_t Address = 0;
  std::int64_t PauseMs = 100;
  long Count = -1;  // until stopped
  int PaceCheck = 0;
  int Silent = 0;
};

constexpr const char* kProgram = "reference_client";

TArgs Parse(int argc, char** argv) {
  TArgs a;
  ParseOptions(kProgram, argc, argv,
               {{"--link", [&](const std::string& v) { a.Link = v; }},
                {"--baud", [&](const std::string& v) { a.Baud = static_cast<std::uint32_t>(std::stoul(v)); }},
                {"--address", [&](const std::string& v) { a.Address = static_cast<std::uint16_t>(std::stoul(v)); }},
                {"--pause", [&](const std::string& v) { a.PauseMs = std::stol(v); }},
                {"--count", [&](const std::string& v) { a.Count = std::stol(v); }},
                {"--pace-check", [&](const std::string& v) { a.PaceCheck = std::stoi(v); }},
                {"--silent", [&](const std::string& v) { a.Silent = std::stoi(v); }}});
  if (a.Link.empty()) Die(kProgram, "--link PATH is needed");
  return a;
}

std::vector<std::uint8_t> ValueRequest(std::uint16_t address, std::uint8_t param) {
  std::vector<std::uint8_t> frame(kDataStart);
  PutAddress(frame.data(), address);
  frame[2] = kCommands[ReadValue].Code;
  frame.push_back(param);
  AppendCrc(frame);
  return frame;
}

// One exchange as the tool's cycle has it: the reply checked, its value taken out.
TReceived Exchange(TRawLine& line, const std::vector<std::uint8_t>& request, std::int64_t& sent_ns, double& value) {
  sent_ns = line.Send(request);
  TReceived got = line.Receive(kCommands[ReadValue].AnsLen, sent_ns, kReplyTimeoutNs);
  if (!got.Complete) throw std::runtime_error("no answer");
  if (!ReplyCrcOk(got.Bytes.data(), static_cast<std::uint8_t>(got.Bytes.size())))
    throw std::runtime_error("checksum wrong");
  value = ReplyNumber(got.Bytes.data());
  return got;
}

int Poll(TRawLine& line, const TArgs& a) {
  std::vector<std::uint8_t> requests[3];
  for (std::uint8_t p = 1; p <= 3; ++p) requests[p - 1] = ValueRequest(a.Address, p);
  long n = 0;
  double last_value = 0;
  for (; !stop_requested && (a.Count < 0 || n < a.Count); ++n) {
    std::int64_t sent = 0;
    const TReceived got = Exchange(line, requests[n % 3], sent, last_value);
    if (a.PauseMs > 0) SleepUntilNs(got.EndNs + a.PauseMs * 1'000'000);
  }
  std::printf("exchanges %ld last value %g\n", n, last_value);
  return 0;
}

int PaceCheck(TRawLine& line, const TArgs& a) {
  for (int n = 0; n < a.PaceCheck && !stop_requested; ++n) {
    std::int64_t sent = 0;
    double value = 0;
    const TReceived got = Exchange(line, ValueRequest(a.Address, static_cast<std::uint8_t>(n % 3 + 1)), sent, value);
    std::printf("pace %lld", static_cast<long long>(sent));
    for (const TArrival& arrival : got.Arrivals)
      for (int k = 0; k < arrival.Count; ++k) std::printf(" %lld", static_cast<long long>(arrival.AtNs));
    std::printf("\n");
    // Well apart, so that one exchange's lateness does not push the next.
    SleepUntilNs(got.EndNs + 20'000'000);
  }
  return 0;
}

int Silent(TRawLine& line, const TArgs& a) {
  for (int n = 0; n < a.Silent && !stop_requested; ++n) {
    const std::int64_t sent = line.Send(ValueRequest(a.Address, 1));
    const TReceived got = line.Receive(kCommands[ReadValue].AnsLen, sent, kReplyTimeoutNs);
    std::printf("timeout %lld %lld\n", static_cast<long long>(sent), static_cast<long long>(got.EndNs));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const TArgs a = Parse(argc, argv);
  struct sigaction on_stop {};
  on_stop.sa_handler = OnStop;
  sigaction(SIGTERM, &on_stop, nullptr);
  sigaction(SIGINT, &on_stop, nullptr);
  // The kernel may otherwise let a timed wait run 50 µs long to batch wake-ups; the
  // floor is what the machine does when asked for the exact moment.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  try {
    TRawLine line(a.Link, a.Baud);
    if (a.PaceCheck > 0) return PaceCheck(line, a);
    if (a.Silent > 0) return Silent(line, a);
    return Poll(line, a);
  } catch (const std::exception& e) {
    Die(kProgram, e.what(), 1);
  }
}
