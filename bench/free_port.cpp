// A loopback TCP port that was free a moment ago, for the services bench/run.sh starts
// (the gateway's Modbus TCP, the MQTT broker), which cannot be told to pick one
// themselves and say which. Another program may take it in between: run.sh checks
// that the service came up.
//
//   free_port      prints the port number
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

int main() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("free_port");
    return 1;
  }
  std::printf("%u\n", ntohs(address.sin_port));
  ::close(fd);
  return 0;
}
