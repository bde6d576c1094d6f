/*
 * Both signals are blocked and read back through a signalfd, so no handler runs and a signal stays
 * pending until Take collects it.
 */
#include "sim/signal_watch.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

#include "sim/posix_error.h"

namespace orlenta::sim {

SignalWatch::SignalWatch() {
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // Has to succeed first: a signal that is not blocked would still take its default action and end
  // the process.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) ThrowErrno("sigprocmask");
  fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) ThrowErrno("signalfd");
}

SignalWatch::~SignalWatch() {
  if (fd_ >= 0) ::close(fd_);
}

int SignalWatch::Take() {
  signalfd_siginfo info{};
  const ssize_t n = ::read(fd_, &info, sizeof info);
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace orlenta::sim
