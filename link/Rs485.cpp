#include "link/Rs485.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#endif

namespace orlenta {

bool EnableKernelRs485(int descriptor, std::string& why) {
#ifdef __linux__
  serial_rs485 rs485{};
  rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
  if (::ioctl(descriptor, TIOCSRS485, &rs485) == 0) return true;
  why = std::strerror(errno);
  return false;
#else
  (void)descriptor;
  why = "only Linux has it";
  return false;
#endif
}

}  // namespace orlenta
