#pragma once
// orlenta-gateway as a child process of a test: its configuration written to a folder of
// the test's, started with --config, what it writes on standard error gathered into a log
// to wait on, signalled like the service manager does, and killed if the test leaves it
// running. Needs a Qt event loop: the log grows while the waits run it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <set>
#include <string>

namespace orlenta::testing {

class GatewayProcess {
 public:
  // dir: where the configuration goes; it outlives the gateway. timeout_ms: how long each
  // wait lasts.
  GatewayProcess(QString dir, int timeout_ms);
  // Kills a gateway still running: a test that failed half way leaves none behind.
  ~GatewayProcess();
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  // Writes the text as <dir>/gateway.toml, over what was there, and returns the path.
  // A file that cannot be written is a failure of the test.
  QString WriteConfig(const std::string& text);

  // Runs "orlenta-gateway --config <config> <extra_args>" with this environment; false
  // when it did not start. May be called again once it has ended; the log goes on.
  [[nodiscard]] bool Start(const QString& config, const QStringList& extra_args = {},
                           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

  // Runs the event loop until the log holds the text at or after from.
  bool Logged(const std::string& text, std::size_t from = 0);
  // Sends the signal to the gateway; nothing when it is not running.
  void Signal(int number);
  // Runs the event loop until it has ended; what it wrote last is in the log then.
  bool Ended();
  // SIGTERM, then waits for it: its exit code, -1 when it crashed or did not end in time
  // (which is a failure of the test, with the log).
  int Stop();
  // Kills it if it is running and waits for it.
  void Kill();

  // Its exit code once ended, -1 when it crashed.
  int ExitCode() const;
  QProcess::ProcessState State() const { return process_.state(); }
  // What it has written on standard error, from the start or the last ClearLog.
  const std::string& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

  // The program under test.
  static QString BinaryPath();

 private:
  void Gather();

  QString dir_;
  int timeout_ms_;
  std::string log_;  // outlives process_, which may still write to it as it is destroyed
  QProcess process_;
};

// A loopback port that was free a moment ago, other than those given.
int FreeLoopbackPort(const std::set<int>& taken = {});

// The lock files Qt keeps for a serial device ("LCK.." and its path with '/' as '_', in
// the system's lock folders), each with what it holds and whether the process it names
// is there: for the message of a test whose gateway found its device "in use".
std::string SerialLockReport(const std::string& device);

}  // namespace orlenta::testing
