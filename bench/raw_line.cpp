/*
 * Sends a frame over a raw, non-blocking serial line and collects the reply until enough bytes
 * have come or the line has been silent too long. The time Send returns is meant as the start of
 * the first silence in Receive. The deadlines are absolute times on the clock NowNs reads, kept by
 * a timer that is polled beside the line.
 */
#include "bench/raw_line.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

#include "bench/monotonic.h"
#include "sim/baud_rates.h"
#include "sim/posix_error.h"
#include "sim/raw_termios.h"

namespace orlenta::bench {

TRawLine::TRawLine(const std::string& path, std::uint32_t baud) {
  const auto speed = sim::SpeedOf(baud);
  if (!speed) throw std::invalid_argument(std::to_string(baud) + " is not a standard rate");
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) sim::ThrowErrno("open " + path);
  sim::MakeRaw(fd_, *speed);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_ < 0) sim::ThrowErrno("timerfd_create");
}

TRawLine::~TRawLine() {
  if (timer_ >= 0) ::close(timer_);
  if (fd_ >= 0) ::close(fd_);
}

void TRawLine::ArmAt(std::int64_t deadline_ns) {
  // The zero interval makes the timer fire once for each arming.
  const itimerspec at{{0, 0}, ToTimespec(deadline_ns)};
  if (timerfd_settime(timer_, TFD_TIMER_ABSTIME, &at, nullptr) != 0) sim::ThrowErrno("timerfd_settime");
}

std::int64_t TRawLine::Send(const std::vector<std::uint8_t>& frame) {
  // Drops input not yet read, so that late bytes of an earlier reply are not counted into the next
  // one.
  tcflush(fd_, TCIOFLUSH);
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) sim::ThrowErrno("write");
    done += static_cast<std::size_t>(n);
  }
  // The moment the last byte was handed to the kernel, which may still be sending it.
  return NowNs();
}

TReceived TRawLine::Receive(std::size_t count, std::int64_t sent_ns, std::int64_t silence_ns) {
  TReceived got;
  // Sent at 1,000 with a silence of 500, the deadline is 1,500; bytes at 1,400 move it to 1,900.
  std::int64_t deadline = sent_ns + silence_ns;
  ArmAt(deadline);
  std::uint8_t buf[256];
  while (got.Bytes.size() < count) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {timer_, POLLIN, 0}};
    if (::ppoll(p, 2, nullptr, nullptr) < 0) {
      if (errno == EINTR) continue;
      sim::ThrowErrno("ppoll");
    }
    // Taken before the read, so that the read's own time stays out of the arrival stamp.
    const std::int64_t at = NowNs();
    if (p[0].revents & POLLIN) {
      const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.Bytes.size()));
      if (n <= 0 && errno != EINTR && errno != EAGAIN) sim::ThrowErrno("read");
      if (n > 0) {
        got.Bytes.insert(got.Bytes.end(), buf, buf + n);
        got.Arrivals.push_back({at, static_cast<std::uint8_t>(n)});
        got.EndNs = at;
        deadline = at + silence_ns;
        ArmAt(deadline);
      }
    } else if (p[0].revents & (POLLHUP | POLLERR)) {
      // Looked at only when no input is readable, so bytes that came before the hang-up are taken
      // first.
      throw std::runtime_error("the line went away");
    }
    if (p[1].revents & POLLIN) {
      std::uint64_t expiries = 0;
      // Reading clears the expiry, which would otherwise wake every later ppoll at once.
      [[maybe_unused]] const ssize_t n = ::read(timer_, &expiries, sizeof expiries);
    }
    // Bytes that complete the reply at the moment the silence runs out still count.
    if (got.Bytes.size() < count && at >= deadline) {
      // On a timeout this is when the wait was given up, not when the last byte came.
      got.EndNs = at;
      return got;
    }
  }
  got.Complete = true;
  return got;
}

}  // namespace orlenta::bench
