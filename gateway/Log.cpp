#include "gateway/Log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orlenta::gateway {

void Log(TLevel level, std::string_view text) {
  static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
  std::string line = journal ? "<" + std::to_string(static_cast<int>(level)) + ">" : std::string();
  line += "orlenta-gateway: ";
  line += text;
  line += '\n';
  // One write a line, so that lines of two threads never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void TLog::operator()(TLevel level, std::string_view text) const {
  Log(level, text);
  if (copy_) (*copy_)(level, "orlenta-gateway: " + std::string(text) + "\n");
}

}  // namespace orlenta::gateway
