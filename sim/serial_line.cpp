#include "sim/serial_line.h"

#include <fcntl.h>
#include <unistd.h>

#include "sim/posix_error.h"
#include "sim/raw_termios.h"

namespace orlenta::sim {

void SerialLine::Open() {
  if (fd_ >= 0) return;
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowErrno("open " + path_);
  try {
    if (!::isatty(fd)) {
      errno = ENOTTY;
      ThrowErrno(path_);
    }
    MakeRaw(fd, speed_);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Whatever the port held from before is no request to us.
  ::tcflush(fd, TCIOFLUSH);
  fd_ = fd;
}

void SerialLine::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace orlenta::sim
