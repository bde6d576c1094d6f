#include "tests/support/sim_process.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "sim/control_channel.h"

#ifndef ORLENTA_SIM_BINARY
#error "ORLENTA_SIM_BINARY must name the orlenta-sim program to run"
#endif

namespace orlenta::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kReadyTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr const char* kReadyPrefix = "orlenta-sim ready:";
// Either of these in the extra arguments replaces the harness's own --link.
const std::array<std::string, 2> kLineOptions{"--link", "--device"};

// Descriptors the child gets as its standard input, output and error.
struct ChildStdio {
  int in;
  int out;
  int err;
};

// Everything the child needs is prepared before fork: after it, in a test program that
// may run other threads, the child may only make plain system calls.
pid_t Spawn(const std::vector<std::string>& argv, ChildStdio stdio) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // A test that crashes must not leave simulators behind.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(stdio.in, 0) < 0 || ::dup2(stdio.out, 1) < 0 || ::dup2(stdio.err, 2) < 0) ::_exit(127);
    // Nothing else of the test's: an inherited pseudo-terminal would keep a line open.
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for the child until the deadline; its exit code, or nullopt if still running.
std::optional<int> WaitUntil(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return ExitCode(status);
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(2));
  }
}

int StopChild(pid_t pid, int signal_number) {
  ::kill(pid, signal_number);
  if (const auto code = WaitUntil(pid, Clock::now() + kStopTimeout)) return *code;
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCode(status);
}

int OpenOrThrow(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  return fd;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int PollMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

}  // namespace

std::string SimProcess::BinaryPath() { return ORLENTA_SIM_BINARY; }

SimProcess::SimProcess(const std::vector<std::string>& extra_args) {
  try {
    Start(extra_args);
  } catch (...) {
    CleanUp();
    throw;
  }
}

SimProcess::~SimProcess() { CleanUp(); }

void SimProcess::CleanUp() {
  if (pid_ > 0) Stop();
  if (control_fd_ >= 0) ::close(control_fd_);
  control_fd_ = -1;
  RemoveTempDir();
}

void SimProcess::Start(const std::vector<std::string>& extra_args) {
  if (pid_ > 0) throw std::runtime_error("SimProcess: already started");
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orlenta-sim-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  temp_dir_ = pattern;

  std::vector<std::string> argv{BinaryPath()};
  const auto given = std::find_first_of(extra_args.begin(), extra_args.end(), kLineOptions.begin(), kLineOptions.end());
  if (given == extra_args.end()) {
    link_path_ = temp_dir_ + "/ttySIM";
    argv.insert(argv.end(), {"--link", link_path_});
  } else if (*given == "--link" && given + 1 != extra_args.end()) {
    link_path_ = *(given + 1);
  }
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());

  std::array<int, 2> control{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control.data()) != 0) {
    throw std::runtime_error("socketpair: " + std::string(std::strerror(errno)));
  }
  const int err = OpenOrThrow(temp_dir_ + "/sim-stderr.log", O_WRONLY | O_CREAT | O_TRUNC);
  try {
    pid_ = Spawn(argv, {control[1], control[1], err});
  } catch (...) {
    ::close(control[0]);
    ::close(control[1]);
    ::close(err);
    throw;
  }
  ::close(control[1]);
  ::close(err);
  control_fd_ = control[0];

  const std::optional<std::string> line = ReadReplyLine(std::chrono::duration_cast<milliseconds>(kReadyTimeout));
  if (!line || line->rfind(kReadyPrefix, 0) != 0) {
    const int code = StopChild(pid_, SIGKILL);
    pid_ = -1;
    throw std::runtime_error("orlenta-sim did not get ready (" + (line ? "said '" + *line + "'" : std::string("no ready line")) +
                             ", code " + std::to_string(code) + "): " + ErrorText());
  }
  ready_line_ = *line;
}

std::optional<std::string> SimProcess::ReadReplyLine(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (const auto end = received_.find('\n'); end != std::string::npos) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 1);
      return line;
    }
    if (control_fd_ < 0 || Clock::now() >= deadline) return std::nullopt;
    pollfd p{control_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, PollMs(deadline));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    std::array<char, 4096> buf{};
    const ssize_t n = ::read(control_fd_, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    received_.append(buf.data(), static_cast<std::size_t>(n));
  }
}

std::string SimProcess::Command(const std::string& line, milliseconds timeout) {
  if (pid_ <= 0 || control_fd_ < 0) return "error harness: orlenta-sim is not running";
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(control_fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "error harness: cannot write to orlenta-sim: " + std::string(std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  if (auto reply = ReadReplyLine(timeout)) return *reply;
  return "error harness: no reply to '" + line + "' within " + std::to_string(timeout.count()) + " ms";
}

std::map<std::string, std::string> SimProcess::State(std::optional<std::uint16_t> address) {
  return orlenta::sim::StateFields(Command(address ? "state " + std::to_string(*address) : std::string("state")));
}

void SimProcess::CloseControl() {
  if (control_fd_ >= 0) ::shutdown(control_fd_, SHUT_WR);
}

std::string SimProcess::ErrorText() const {
  return temp_dir_.empty() ? std::string() : ReadFile(temp_dir_ + "/sim-stderr.log");
}

int SimProcess::Stop(int signal_number) {
  if (pid_ <= 0) return -1;
  const int code = StopChild(pid_, signal_number);
  pid_ = -1;
  if (code != 0) {
    std::fprintf(stderr, "orlenta-sim ended with code %d; its standard error:\n%s\n", code, ErrorText().c_str());
  }
  return code;
}

void SimProcess::RemoveTempDir() {
  if (temp_dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(temp_dir_, ignored);
  temp_dir_.clear();
}

SimExit SimProcess::RunToExit(const std::vector<std::string>& args, milliseconds timeout) {
  std::vector<std::string> argv{BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::array<int, 2> out{}, err{};
  if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2: " + std::string(std::strerror(errno)));
  }
  const int null_in = OpenOrThrow("/dev/null", O_RDONLY);
  const pid_t pid = Spawn(argv, {null_in, out[1], err[1]});
  ::close(null_in);
  ::close(out[1]);
  ::close(err[1]);

  SimExit result;
  const auto deadline = Clock::now() + timeout;
  std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && Clock::now() < deadline) {
    if (::poll(fds.data(), fds.size(), PollMs(deadline)) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::array<char, 4096> buf{};
      const ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
      if (n > 0) {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  const std::optional<int> code = WaitUntil(pid, deadline);
  if (code) {
    result.code = *code;
  } else {
    StopChild(pid, SIGKILL);
    result.code = -1;
  }
  return result;
}

}  // namespace orlenta::testing
