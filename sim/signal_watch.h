#pragma once
// SIGTERM and SIGINT as a descriptor to poll, so that the simulator stops between two
// steps of its loop and can remove its link on the way out.

namespace orlenta::sim {

class SignalWatch {
 public:
  // Throws std::system_error. Also stops a vanished reader of standard output from
  // killing the process through SIGPIPE.
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  int Fd() const { return fd_; }
  // Call when Fd is readable; the number of the signal that came.
  int Take();

 private:
  int fd_ = -1;
};

}  // namespace orlenta::sim
