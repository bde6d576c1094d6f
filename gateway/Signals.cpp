#include "gateway/Signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace orlenta::gateway {
namespace {

int pipe_fds[2] = {-1, -1};

extern "C" void OnSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  // Nothing else is safe in a handler; a full pipe loses a repeat, which changes nothing.
  [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], &byte, 1);
}

}  // namespace

TSignals::TSignals(std::function<void()> stop, std::function<void()> reload, QObject* parent)
    : QObject(parent), stop_(std::move(stop)), reload_(std::move(reload)) {
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the signal pipe");
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  notifier_ = std::make_unique<QSocketNotifier>(pipe_fds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Read(); });
}

TSignals::~TSignals() {
  for (int number : {SIGTERM, SIGINT, SIGHUP}) std::signal(number, SIG_DFL);
  notifier_.reset();
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  pipe_fds[0] = pipe_fds[1] = -1;
}

void TSignals::Read() {
  unsigned char byte = 0;
  while (::read(pipe_fds[0], &byte, 1) == 1) {
    if (byte == SIGHUP)
      reload_();
    else
      stop_();
  }
}

}  // namespace orlenta::gateway
