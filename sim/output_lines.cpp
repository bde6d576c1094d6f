/*
 * The newline is added before writing, so text and line end normally leave in a single write; the
 * loop goes round again only for what a short write left over.
 */
#include "sim/output_lines.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace orlenta::sim {
namespace {

void WriteLine(int fd, std::string_view line) {
  std::string text(line);
  text += '\n';
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // Interrupted before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody listens any more; the simulator carries on
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void PrintLine(std::string_view line) { WriteLine(STDOUT_FILENO, line); }
void PrintError(std::string_view line) { WriteLine(STDERR_FILENO, line); }

}  // namespace orlenta::sim
