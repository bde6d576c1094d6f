#pragma once
// A mosquitto broker of a test's own: started as a child on a loopback port, stopped by
// its own process id. mosquitto 2.0 does not pick a free port itself, so one is found
// first and another tried when it was taken in between.

#include <QProcess>
#include <csignal>
#include <string>

namespace orlenta::testing {

class TMqttBroker {
 public:
  // dir: where its configuration and log go; it outlives the broker.
  explicit TMqttBroker(std::string dir);
  ~TMqttBroker();
  TMqttBroker(const TMqttBroker&) = delete;
  TMqttBroker& operator=(const TMqttBroker&) = delete;

  // Up and taking connections on this port, or on a free one when 0. extra: more lines
  // of configuration (the listener's TLS files, a password file); anonymous clients are
  // allowed unless it says otherwise. False when it does not come up; Log() says why.
  bool Start(int port = 0, const std::string& extra = "");
  // SIGTERM ends it cleanly, SIGKILL as a crash; either way it is gone on return.
  void Stop(int signal_number = SIGTERM);
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  int Port() const { return port_; }
  std::string Log() const;

 private:
  bool StartOn(int port, const std::string& extra);

  std::string dir_;
  QProcess process_;
  int port_ = 0;
};

}  // namespace orlenta::testing
