/*
 * Changes the terminal's present settings instead of building new ones, so what is not touched
 * here stays as it was.
 */
#include "sim/raw_termios.h"

#include "sim/posix_error.h"

namespace orlenta::sim {

void MakeRaw(int fd, speed_t speed) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) ThrowErrno("tcgetattr");
  cfmakeraw(&t);
  // cfmakeraw leaves the stop bits and hardware flow control alone.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) ThrowErrno("cfsetspeed");
  if (tcsetattr(fd, TCSANOW, &t) != 0) ThrowErrno("tcsetattr");
}

}  // namespace orlenta::sim
