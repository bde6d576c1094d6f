#pragma once
// orlenta-sim as a child process of a test: started on a pseudo-terminal in a private
// temporary folder, driven through its control channel, stopped and cleaned up when
// the object goes. Qt-free.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orlenta::testing {

// The outcome of a run that ends by itself (a command line it refuses, --help).
struct SimExit {
  int code = -1;  // exit code; 128 + signal number if a signal ended it; -1 if it hung
  std::string out;
  std::string err;
};

class SimProcess {
 public:
  SimProcess() = default;
  // Starts at once; see Start.
  explicit SimProcess(const std::vector<std::string>& extra_args);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Runs "orlenta-sim --link <temp>/ttySIM <extra_args>" and waits (10 s at most) for
  // its ready line. A test that needs the link elsewhere gives its own --link (or
  // --device) in extra_args, and the harness then adds none. Throws std::runtime_error, with what it wrote on standard error,
  // if it does not get that far. Its standard error goes to a file in the temp folder.
  // The child is told to stop if the thread that started it dies.
  void Start(const std::vector<std::string>& extra_args = {});

  const std::string& LinkPath() const { return link_path_; }
  const std::string& ReadyLine() const { return ready_line_; }
  const std::string& TempDir() const { return temp_dir_; }
  pid_t Pid() const { return pid_; }

  // Sends one control line and returns the reply line without its line end. If no
  // reply comes within the time-out the result is an "error harness: ..." line.
  std::string Command(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // The "state" line of the device at this address (the first device by default) as
  // field -> value. Throws std::runtime_error if the reply is not "ok".
  std::map<std::string, std::string> State(std::optional<std::uint16_t> address = std::nullopt);

  // Ends its standard input; it keeps running, just no longer controlled.
  void CloseControl();

  // What it has written on standard error so far.
  std::string ErrorText() const;

  // Sends the signal, waits up to 5 s, then kills it. Returns the exit code as in
  // SimExit, or -1 if it was not running. Its standard error is copied to ours when it
  // did not end with 0, so that a sanitizer's report is not lost.
  int Stop(int signal_number = SIGTERM);

  // Runs the program with these arguments (no --link added) until it exits, killing it
  // after the time-out.
  static SimExit RunToExit(const std::vector<std::string>& args,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The program under test.
  static std::string BinaryPath();

 private:
  std::optional<std::string> ReadReplyLine(std::chrono::milliseconds timeout);
  void RemoveTempDir();
  void CleanUp();

  pid_t pid_ = -1;
  int control_fd_ = -1;
  std::string temp_dir_;
  std::string link_path_;
  std::string ready_line_;
  std::string received_;  // read from its standard output, not yet a whole line
};

}  // namespace orlenta::testing
