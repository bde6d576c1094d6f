// SCADA's side of the gateway for the benchmarks: several Modbus TCP clients, each on
// a connection of its own and a unit id of its own, reading the same registers at a
// steady rate in all, and every answer timed.
//
//   modbus_load --port P [--host 127.0.0.1] [--clients 8] [--rate 1000] [--function 4]
//               [--start 0] [--count 16] [--reconnect-every N] [--seconds S]
//
// Client k (from 1) asks unit id k. The requests go out on a fixed schedule, one every
// 1/rate s, the clients taking turns, whether or not the last answer has come (a client
// may have several open, told apart by their transaction ids): an answer that is late
// does not put the next request off, so a stall shows in the figures instead of being
// hidden by fewer requests. With --reconnect-every a client closes its connection once
// it has sent that many requests and has no answer open, and connects anew, as pollers
// that reconnect now and then do.
//
// Runs until SIGTERM or SIGINT (or S seconds), then writes one line per request on
// standard output, in nanoseconds on the monotonic clock:
//   modbus SENT DONE STATUS
// STATUS as bench/mbap_client.h has it; DONE is 0 without an answer. A summary goes
// to standard error. Exit status 1 when the gateway cannot be reached in 10 s.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bench/mbap_client.h"
#include "bench/monotonic.h"
#include "bench/options.h"

using namespace orlenta::bench;

namespace {

constexpr const char* kProgram = "modbus_load";
constexpr std::int64_t kConnectForNs = 10'000'000'000;
constexpr std::int64_t kConnectRetryNs = 20'000'000;

volatile std::sig_atomic_t stop_requested = 0;
extern "C" void OnStop(int) { stop_requested = 1; }

// SIGTERM and SIGINT are blocked outside the wait for answers; while connecting, one
// that came is still pending.
bool StopPending() {
  sigset_t pending;
  sigpending(&pending);
  return stop_requested || sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}

struct TArgs {
  std::string Host = "127.0.0.1";
  int Port = 0;
  int Clients = 8;
  double Rate = 1000;
  int Function = 4;
  int Start = 0;
  int Count = 16;
  long ReconnectEvery = 0;
  double Seconds = 0;
};

TArgs Parse(int argc, char** argv) {
  TArgs a;
  ParseOptions(kProgram, argc, argv,
               {{"--host", [&](const std::string& v) { a.Host = v; }},
                {"--port", [&](const std::string& v) { a.Port = std::stoi(v); }},
                {"--clients", [&](const std::string& v) { a.Clients = std::stoi(v); }},
                {"--rate", [&](const std::string& v) { a.Rate = std::stod(v); }},
                {"--function", [&](const std::string& v) { a.Function = std::stoi(v); }},
                {"--start", [&](const std::string& v) { a.Start = std::stoi(v); }},
                {"--count", [&](const std::string& v) { a.Count = std::stoi(v); }},
                {"--reconnect-every", [&](const std::string& v) { a.ReconnectEvery = std::stol(v); }},
                {"--seconds", [&](const std::string& v) { a.Seconds = std::stod(v); }}});
  if (a.Port < 1 || a.Port > 65535) Die(kProgram, "--port 1 to 65535 is needed");
  if (a.Clients < 1 || a.Clients > 247) Die(kProgram, "--clients: 1 to 247, one unit id each");
  if (a.Rate <= 0) Die(kProgram, "--rate: requests a second, above 0");
  if (a.Function != 3 && a.Function != 4) Die(kProgram, "--function: 3 or 4");
  if (a.Count < 1 || a.Count > 125 || a.Start < 0 || a.Start + a.Count > 65536)
    Die(kProgram, "--start and --count: 1 to 125 registers within 0 to 65535");
  return a;
}

// A request sent and not yet answered.
struct TOpen {
  std::uint16_t Transaction;
  std::size_t Record;  // its index in the records
};

struct TClient {
  std::uint8_t Unit = 0;
  int Fd = -1;
  std::uint16_t NextTransaction = 1;
  long SentOnConnection = 0;
  std::vector<std::uint8_t> Pending;
  std::vector<TOpen> Open;
};

class TLoad {
 public:
  explicit TLoad(const TArgs& a) : a_(a) {
    clients_.resize(static_cast<std::size_t>(a_.Clients));
    for (std::size_t k = 0; k < clients_.size(); ++k) clients_[k].Unit = static_cast<std::uint8_t>(k + 1);
    records_.reserve(static_cast<std::size_t>(a_.Rate * (a_.Seconds > 0 ? a_.Seconds + 1 : 120)));
  }
  ~TLoad() {
    for (TClient& c : clients_)
      if (c.Fd >= 0) ::close(c.Fd);
  }

  // Every client connected, or false after trying for kConnectForNs.
  bool ConnectAll() {
    const std::int64_t give_up = NowNs() + kConnectForNs;
    for (TClient& c : clients_) {
      while (!Connect(c)) {
        if (NowNs() > give_up || StopPending()) return false;
        SleepUntilNs(NowNs() + kConnectRetryNs);
      }
    }
    return true;
  }

  void Run() {
    const double period = 1e9 / a_.Rate;
    const std::int64_t start = NowNs();
    const std::int64_t end =
        a_.Seconds > 0 ? start + static_cast<std::int64_t>(a_.Seconds * 1e9) : std::numeric_limits<std::int64_t>::max();
    sigset_t unblocked;
    sigemptyset(&unblocked);
    std::vector<pollfd> fds;
    for (long tick = 0; !stop_requested;) {
      const std::int64_t due = start + static_cast<std::int64_t>(static_cast<double>(tick) * period);
      const std::int64_t now = NowNs();
      if (now >= end) break;
      if (now >= due) {
        Send(clients_[static_cast<std::size_t>(tick % a_.Clients)]);
        ++tick;
        continue;
      }
      fds.clear();
      for (const TClient& c : clients_) fds.push_back({c.Fd, POLLIN, 0});
      const timespec wait = ToTimespec(std::min(due, end) - now);
      if (::ppoll(fds.data(), fds.size(), &wait, &unblocked) <= 0) continue;
      for (std::size_t k = 0; k < fds.size(); ++k)
        if (fds[k].revents != 0) Receive(clients_[k]);
    }
  }

  void Print() const {
    std::size_t answered = 0, unanswered = 0;
    for (const TRecord& r : records_) {
      std::printf("modbus %lld %lld %d\n", static_cast<long long>(r.SentNs), static_cast<long long>(r.DoneNs),
                  r.Status);
      (r.Status == kModbusNoAnswer ? unanswered : answered)++;
    }
    std::fprintf(stderr, "%s: %zu requests, %zu answered, %zu unanswered, %ld connections\n", kProgram, records_.size(),
                 answered, unanswered, connections_);
  }

 private:
  struct TRecord {
    std::int64_t SentNs = 0;
    std::int64_t DoneNs = 0;
    int Status = kModbusNoAnswer;
  };

  bool Connect(TClient& c) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(a_.Port));
    if (::inet_pton(AF_INET, a_.Host.c_str(), &address.sin_addr) != 1) Die(kProgram, a_.Host + " is no IPv4 address");
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return false;
    }
    // As Modbus clients do: a request is one small write that must not wait for the
    // last one's acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    c.Fd = fd;
    c.SentOnConnection = 0;
    c.Pending.clear();
    ++connections_;
    return true;
  }

  // What is still open on a connection that goes is never answered.
  void Drop(TClient& c) {
    if (c.Fd >= 0) ::close(c.Fd);
    c.Fd = -1;
    c.Open.clear();
    c.Pending.clear();
  }

  void Send(TClient& c) {
    if (c.Fd >= 0 && a_.ReconnectEvery > 0 && c.SentOnConnection >= a_.ReconnectEvery && c.Open.empty()) Drop(c);
    if (c.Fd < 0 && !Connect(c)) {
      records_.push_back({NowNs(), 0, kModbusNoAnswer});
      return;
    }
    const std::uint16_t transaction = c.NextTransaction++;
    const auto frame = MbapReadRequest(transaction, c.Unit, static_cast<std::uint8_t>(a_.Function),
                                       static_cast<std::uint16_t>(a_.Start), static_cast<std::uint16_t>(a_.Count));
    const std::int64_t sent = NowNs();
    records_.push_back({sent, 0, kModbusNoAnswer});
    if (::send(c.Fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
      Drop(c);
      return;
    }
    ++c.SentOnConnection;
    c.Open.push_back({transaction, records_.size() - 1});
  }

  void Receive(TClient& c) {
    std::uint8_t buffer[4096];
    const ssize_t n = ::recv(c.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    const std::int64_t now = NowNs();
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      Drop(c);
      return;
    }
    c.Pending.insert(c.Pending.end(), buffer, buffer + n);
    TMbapAnswer answer;
    for (;;) {
      const TMbapTake take = TakeMbapAnswer(c.Pending, answer);
      if (take == TMbapTake::NeedMore) return;
      if (take == TMbapTake::Broken) {
        Drop(c);
        return;
      }
      const auto open = std::find_if(c.Open.begin(), c.Open.end(),
                                     [&](const TOpen& o) { return o.Transaction == answer.Transaction; });
      if (open == c.Open.end()) continue;  // an id never asked: nothing to time
      TRecord& r = records_[open->Record];
      r.DoneNs = now;
      r.Status =
          AnswerStatus(answer, c.Unit, static_cast<std::uint8_t>(a_.Function), static_cast<std::uint16_t>(a_.Count));
      c.Open.erase(open);
    }
  }

  const TArgs& a_;
  std::vector<TClient> clients_;
  std::vector<TRecord> records_;
  long connections_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const TArgs args = Parse(argc, argv);
  // Signals only interrupt the wait, where the loop looks at the flag.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  struct sigaction on_stop {};
  on_stop.sa_handler = OnStop;
  sigaction(SIGTERM, &on_stop, nullptr);
  sigaction(SIGINT, &on_stop, nullptr);
  // Wake-ups when due, not up to 50 µs later: the schedule and the answers' times are
  // what is measured.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

  TLoad load(args);
  if (!load.ConnectAll()) {
    if (StopPending()) return 0;
    Die(kProgram, "no connection to " + args.Host + ":" + std::to_string(args.Port) + " in 10 s", 1);
  }
  load.Run();
  load.Print();
  return 0;
}
