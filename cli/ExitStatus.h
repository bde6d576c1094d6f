#pragma once
// How orlenta-cli ends, for scripts: one status per kind of failure, and the error that
// carries it up to the one place that prints it.

#include <stdexcept>
#include <string>

namespace orlenta::cli {

enum class TExit : int {
  Done = 0,
  DeviceFault = 1,  // no answer, or a wrong checksum
  Usage = 2,        // a bad command line, or a value that is not a number
  Port = 3,         // the port cannot be opened
};

class ECliError : public std::runtime_error {
 public:
  ECliError(TExit status, const std::string& message) : std::runtime_error(message), status_(status) {}
  TExit Status() const { return status_; }

 private:
  TExit status_;
};

[[noreturn]] inline void UsageError(const std::string& message) { throw ECliError(TExit::Usage, message); }

}  // namespace orlenta::cli
