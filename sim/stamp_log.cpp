/*
 * Gathers one text line per event in memory and writes to the file only in Flush, which the
 * destructor also calls so that the last lines are not lost.
 */
#include "sim/stamp_log.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "protocol/hex.h"
#include "sim/posix_error.h"

namespace orlenta::sim {
namespace {

std::string Ns(TimePoint t) {
  return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

}  // namespace

StampLog::StampLog(const std::string& path) {
  // An existing file is emptied, so it holds the stamps of one run only.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) ThrowErrno("--stamps " + path);
}

StampLog::~StampLog() {
  Flush();
  ::close(fd_);
}

// due is null for a request, whose line then has one field fewer.
void StampLog::Add(const char* kind, TimePoint at, const TimePoint* due, std::span<const std::uint8_t> bytes) {
  pending_ += kind;
  pending_ += ' ';
  pending_ += Ns(at);
  if (due) {
    pending_ += ' ';
    pending_ += Ns(*due);
  }
  pending_ += ' ';
  pending_ += Hex(bytes, "");
  pending_ += '\n';
}

void StampLog::Request(TimePoint at, std::span<const std::uint8_t> frame) { Add("RX", at, nullptr, frame); }

void StampLog::Sent(TimePoint at, TimePoint due, std::span<const std::uint8_t> bytes) { Add("TX", at, &due, bytes); }

void StampLog::Flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk loses stamps, never the line's timing
    done += static_cast<std::size_t>(n);
  }
  // Cleared after a failed write too, so that pending_ does not keep growing when the disk is
  // full.
  pending_.clear();
}

}  // namespace orlenta::sim
