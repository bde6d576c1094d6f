#include "sim/event_loop.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "sim/output_lines.h"
#include "sim/posix_error.h"
#include "sim/wrong_speed.h"

namespace orlenta::sim {
namespace {

constexpr auto kClientRecheck = std::chrono::milliseconds(10);
// A long sleep ends later than a short one: a processor idle for milliseconds (on a
// virtual machine, a virtual one given back to the host) takes longer to wake. So a
// long wait ends this much early, and the last stretch is slept again, short. On the
// machine of the benchmarks this brings a paced reply's first byte from about 100 µs
// late to about 50.
constexpr auto kWakeEarly = std::chrono::microseconds(150);
constexpr auto kLongWait = 2 * kWakeEarly;
// Enough for a flood of several frames at once while the control input and the
// clock still get their turn.
constexpr std::size_t kReadChunk = 4096;

bool HungUp(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

timespec Until(std::optional<TimePoint> deadline, TimePoint now) {
  Duration left = deadline ? std::max(Duration::zero(), *deadline - now) : Duration::zero();
  if (left > kLongWait) left -= kWakeEarly;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

void Earliest(std::optional<TimePoint>& a, std::optional<TimePoint> b) {
  if (b && (!a || *b < *a)) a = b;
}

}  // namespace

std::optional<TimePoint> EventLoop::Deadline() const {
  std::optional<TimePoint> d = p_.sim.NextDeadline();
  Earliest(d, p_.line_switch.Deadline());
  Earliest(d, client_check_at_);
  return d;
}

int EventLoop::Run() {
  for (;;) {
    if (p_.line_switch.Generation() != line_generation_) {
      // Replugged (or unplugged): a new pseudo-terminal nobody has opened yet.
      line_generation_ = p_.line_switch.Generation();
      client_check_at_.reset();
    }
    const int line_fd = p_.line.Fd();
    std::vector<pollfd> fds{{p_.signals.Fd(), POLLIN, 0}};
    const bool watch_input = p_.input.Fd() >= 0;
    if (watch_input) fds.push_back({p_.input.Fd(), POLLIN, 0});
    const bool watch_line = line_fd >= 0 && !client_check_at_;
    if (watch_line) fds.push_back({line_fd, POLLIN, 0});

    if (p_.stamps) p_.stamps->Flush();
    const std::optional<TimePoint> deadline = Deadline();
    const timespec timeout = Until(deadline, Clock::now());
    const int ready = ::ppoll(fds.data(), fds.size(), deadline ? &timeout : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) ThrowErrno("ppoll");
    const TimePoint now = Clock::now();

    if (fds[0].revents & POLLIN) {
      if (p_.signals.Take() != 0) return 0;
    }
    if (watch_input && fds[1].revents != 0) HandleControl(now);
    // A control line may just have unplugged the line polled.
    const bool same_line = p_.line_switch.Generation() == line_generation_;
    if (watch_line && same_line && fds.back().revents != 0) ReceiveFromLine(fds.back().revents, now);
    CheckClientBack(now);

    p_.sim.Tick(now);
    if (const std::optional<HangupOrder> order = p_.sim.TakeHangup()) p_.line_switch.Unplug(order->back_after, now);
    p_.line_switch.Tick(now);
    TimePoint first_due{};
    const Bytes due = p_.sim.TakeDue(now, &first_due);
    if (!due.empty()) SendToLine(due, now, first_due);
  }
}

void EventLoop::HandleControl(TimePoint now) {
  for (const std::string& line : p_.input.ReadLines()) {
    const std::string reply = p_.control.Handle(line, now);
    if (!reply.empty()) PrintLine(reply);
  }
}

void EventLoop::ReceiveFromLine(short revents, TimePoint now) {
  if (!(revents & POLLIN)) {
    ClientGone(now);
    return;
  }
  std::array<std::uint8_t, kReadChunk> buf{};
  const ssize_t n = ::read(p_.line.Fd(), buf.data(), buf.size());
  if (n > 0) {
    const std::span<const std::uint8_t> bytes(buf.data(), static_cast<std::size_t>(n));
    if (SentAtOwnSpeed(bytes, now)) p_.sim.Receive(bytes, now);
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    ClientGone(now);
  }
}

bool EventLoop::SentAtOwnSpeed(std::span<const std::uint8_t> bytes, TimePoint now) {
  // Asked on every read, not once: the tool may change its speed on an open line, as a
  // search for meters at several speeds does.
  const std::optional<std::string> note = WrongSpeedNote(p_.line.ToolSpeed(), p_.baud, bytes.size());
  if (!note) return true;
  p_.sim.Log().Traffic(now, "RX", bytes, *note);
  return false;
}

void EventLoop::SendToLine(const Bytes& bytes, TimePoint now, TimePoint due) {
  const int fd = p_.line.Fd();
  if (fd < 0 || client_check_at_ || HungUp(fd)) {
    // With nobody at the other end the bytes would wait in the pseudo-terminal and
    // greet the next program to open it; a real bus would simply lose them.
    p_.sim.Log().Traffic(now, "TX", bytes, "lost: nobody has the line open");
    return;
  }
  if (p_.stamps) p_.stamps->Sent(Clock::now(), due, bytes);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      p_.sim.Log().Traffic(now, "TX", std::span(bytes).subspan(done), "lost: the line does not take them");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void EventLoop::ClientGone(TimePoint now) {
  if (client_check_at_) return;
  p_.sim.Log().Note(now, "nobody has the line open");
  p_.sim.LineLost();
  client_check_at_ = now + kClientRecheck;
}

void EventLoop::CheckClientBack(TimePoint now) {
  if (!client_check_at_ || now < *client_check_at_) return;
  const int fd = p_.line.Fd();
  if (fd >= 0 && !HungUp(fd)) {
    client_check_at_.reset();
    p_.sim.Log().Note(now, "the line is open at the other end");
  } else {
    client_check_at_ = now + kClientRecheck;
  }
}

}  // namespace orlenta::sim
