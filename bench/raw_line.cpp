#include "bench/raw_line.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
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
}

TRawLine::~TRawLine() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TRawLine::Send(const std::vector<std::uint8_t>& frame) {
  tcflush(fd_, TCIOFLUSH);
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = ::write(fd_, frame.data() + done, frame.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) sim::ThrowErrno("write");
    done += static_cast<std::size_t>(n);
  }
  return NowNs();
}

TReceived TRawLine::Receive(std::size_t count, std::int64_t sent_ns, std::int64_t silence_ns) {
  TReceived got;
  std::int64_t deadline = sent_ns + silence_ns;
  std::uint8_t buf[256];
  while (got.Bytes.size() < count) {
    const std::int64_t now = NowNs();
    if (now >= deadline) {
      got.EndNs = now;
      return got;
    }
    pollfd p{fd_, POLLIN, 0};
    const timespec left = ToTimespec(deadline - now);
    const int ready = ::ppoll(&p, 1, &left, nullptr);
    if (ready < 0 && errno != EINTR) sim::ThrowErrno("ppoll");
    if (ready <= 0) continue;
    const std::int64_t at = NowNs();
    const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.Bytes.size()));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) sim::ThrowErrno("read");
    got.Bytes.insert(got.Bytes.end(), buf, buf + n);
    got.Arrivals.push_back({at, static_cast<std::uint8_t>(n)});
    got.EndNs = at;
    deadline = at + silence_ns;
  }
  got.Complete = true;
  return got;
}

}  // namespace orlenta::bench
