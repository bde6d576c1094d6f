#pragma once
// The reference client's serial line: plain termios, ppoll and absolute deadlines,
// nothing between the program and the system. The silence is timed by a timerfd set to
// the absolute moment rather than by ppoll's own time-out, to which Linux adds a slack
// of 0.1 % of its length (a millisecond on the one-second reply time-out) whatever
// the thread's timer slack.

#include <cstdint>
#include <string>
#include <vector>

namespace orlenta::bench {

struct TArrival {
  std::int64_t AtNs;   // when read() handed the bytes over
  std::uint8_t Count;  // how many it handed over at once
};

struct TReceived {
  std::vector<std::uint8_t> Bytes;
  std::vector<TArrival> Arrivals;
  std::int64_t EndNs = 0;  // the last byte's arrival, or the end of the silence
  bool Complete = false;   // all the bytes asked for came
};

class TRawLine {
 public:
  // Opens the device raw 8N1 at this speed. Throws std::system_error.
  TRawLine(const std::string& path, std::uint32_t baud);
  ~TRawLine();
  TRawLine(const TRawLine&) = delete;
  TRawLine& operator=(const TRawLine&) = delete;

  // Drops what is waiting in both directions, then writes the frame whole; returns
  // when write() returned.
  std::int64_t Send(const std::vector<std::uint8_t>& frame);
  // Collects up to count bytes; the wait ends when they are all in or when the line has
  // been silent for silence_ns since the request or the last byte.
  TReceived Receive(std::size_t count, std::int64_t sent_ns, std::int64_t silence_ns);

 private:
  void ArmAt(std::int64_t deadline_ns);

  int fd_ = -1;
  int timer_ = -1;
};

}  // namespace orlenta::bench
