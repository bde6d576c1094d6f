#pragma once
// System call failures as exceptions carrying errno and what was being done.

#include <cerrno>
#include <string>
#include <system_error>

namespace orlenta::sim {

[[noreturn]] inline void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace orlenta::sim
