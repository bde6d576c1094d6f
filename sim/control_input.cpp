#include "sim/control_input.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace orlenta::sim {
namespace {

// No control line is anywhere near this; the bound keeps a stream without line ends
// from eating memory.
constexpr std::size_t kMaxLine = 64 * 1024;

}  // namespace

std::vector<std::string> ControlInput::ReadLines() {
  std::vector<std::string> lines;
  std::array<char, 4096> buf{};
  const ssize_t n = ::read(fd_, buf.data(), buf.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return lines;
  if (n <= 0) {
    // A last line without its line end still counts.
    if (!partial_.empty()) lines.push_back(std::move(partial_));
    partial_.clear();
    fd_ = -1;
    return lines;
  }
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buf[static_cast<std::size_t>(i)];
    if (c == '\n') {
      lines.push_back(std::move(partial_));
      partial_.clear();
    } else if (partial_.size() < kMaxLine) {
      partial_.push_back(c);  // past the bound the rest of the line is let go
    }
  }
  return lines;
}

}  // namespace orlenta::sim
