#include "tests/sim/line_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace orlenta::simtest {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

LineClient::LineClient(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) Fail("open " + path);
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) Fail("tcgetattr");
  ::cfmakeraw(&t);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) Fail("tcsetattr");
  SetSpeed(B9600);
  ::tcflush(fd_, TCIOFLUSH);
}

void LineClient::SetSpeed(speed_t speed) {
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) Fail("tcgetattr");
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) Fail("cfsetspeed");
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) Fail("tcsetattr");
}

LineClient::~LineClient() {
  if (fd_ >= 0) ::close(fd_);
}

void LineClient::Write(const Bytes& bytes) {
  std::size_t done = 0;
  const auto deadline = Clock::now() + milliseconds(5000);
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && Clock::now() < deadline) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    } else {
      Fail("write to the line");
    }
  }
}

Bytes LineClient::Read(std::size_t n, milliseconds timeout) {
  Bytes got;
  const auto deadline = Clock::now() + timeout;
  while (got.size() < n) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // Out of time, or hung up with nothing left to read.
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    std::array<std::uint8_t, 512> buf{};
    const ssize_t k = ::read(fd_, buf.data(), std::min(buf.size(), n - got.size()));
    if (k <= 0) {
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      break;
    }
    got.insert(got.end(), buf.begin(), buf.begin() + k);
  }
  return got;
}

Bytes LineClient::ReadUntilQuiet(milliseconds quiet, milliseconds timeout, milliseconds first) {
  Bytes got;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    const milliseconds wait = got.empty() ? std::max(first, quiet) : quiet;
    const int ready = ::poll(&p, 1, std::min(static_cast<int>(wait.count()), MsLeft(deadline)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    std::array<std::uint8_t, 4096> buf{};
    const ssize_t k = ::read(fd_, buf.data(), buf.size());
    if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (k <= 0) break;
    got.insert(got.end(), buf.begin(), buf.begin() + k);
  }
  return got;
}

Bytes LineClient::Exchange(const Bytes& request, std::size_t reply_len, milliseconds timeout) {
  Write(request);
  return Read(reply_len, timeout);
}

bool LineClient::WaitHungUp(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) return true;
    if (ready > 0 && (p.revents & POLLIN)) {
      std::array<std::uint8_t, 256> buf{};
      const ssize_t k = ::read(fd_, buf.data(), buf.size());
      if (k == 0 || (k < 0 && errno == EIO)) return true;
    }
    if (Clock::now() >= deadline) return false;
    if (ready == 0) std::this_thread::sleep_for(milliseconds(1));
  }
}

}  // namespace orlenta::simtest
