#include "tests/support/gateway_process.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QFile>
#include <QTcpServer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

#include "tests/support/run_until.h"

#ifndef ORLENTA_GATEWAY_BINARY
#error "ORLENTA_GATEWAY_BINARY must name the orlenta-gateway program to run"
#endif

namespace orlenta::testing {

GatewayProcess::GatewayProcess(QString dir, int timeout_ms) : dir_(std::move(dir)), timeout_ms_(timeout_ms) {
  // Once for all its runs: a test that starts it again reads each run once.
  QObject::connect(&process_, &QProcess::readyReadStandardError, &process_, [this] { Gather(); });
}

GatewayProcess::~GatewayProcess() {
  Kill();
  QObject::disconnect(&process_, nullptr, nullptr, nullptr);
}

QString GatewayProcess::BinaryPath() { return QStringLiteral(ORLENTA_GATEWAY_BINARY); }

QString GatewayProcess::WriteConfig(const std::string& text) {
  const QString name = dir_ + QStringLiteral("/gateway.toml");
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ADD_FAILURE() << "cannot write " << name.toStdString() << ": " << file.errorString().toStdString();
    return name;
  }
  file.write(text.c_str());
  return name;
}

bool GatewayProcess::Start(const QString& config, const QStringList& extra_args, const QProcessEnvironment& env) {
  process_.setProcessEnvironment(env);
  process_.start(BinaryPath(), QStringList{QStringLiteral("--config"), config} + extra_args);
  return process_.waitForStarted(timeout_ms_);
}

void GatewayProcess::Gather() { log_ += process_.readAllStandardError().toStdString(); }

bool GatewayProcess::Logged(const std::string& text, std::size_t from) {
  return RunUntil([&] { return log_.find(text, from) != std::string::npos; }, timeout_ms_);
}

void GatewayProcess::Signal(int number) {
  // Not running, its process id is 0, which kill() takes for the test's whole group.
  const auto pid = static_cast<pid_t>(process_.processId());
  if (process_.state() == QProcess::NotRunning || pid <= 0) return;
  ::kill(pid, number);
}

bool GatewayProcess::Ended() {
  const bool ended = RunUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout_ms_);
  Gather();
  return ended;
}

int GatewayProcess::Stop() {
  Signal(SIGTERM);
  if (!Ended()) {
    ADD_FAILURE() << "orlenta-gateway did not end within " << timeout_ms_ << " ms of SIGTERM; its log:\n" << log_;
    return -1;
  }
  return ExitCode();
}

void GatewayProcess::Kill() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(timeout_ms_);
}

int GatewayProcess::ExitCode() const {
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

std::string SerialLockReport(const std::string& device) {
  std::string name = device.starts_with("/dev/") ? device.substr(5) : device;
  std::replace(name.begin(), name.end(), '/', '_');
  std::string report;
  for (const char* folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"}) {
    QFile lock(QString::fromStdString(std::string(folder) + "/LCK.." + name));
    if (!lock.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> lines = lock.readAll().split('\n');
    report += lock.fileName().toStdString() + ":";
    for (const QByteArray& line : lines) report += " " + line.toStdString();
    const pid_t pid = lines.isEmpty() ? 0 : static_cast<pid_t>(lines.front().toLong());
    if (pid > 0) {
      const bool alive = ::kill(pid, 0) == 0 || errno != ESRCH;
      QFile status(QStringLiteral("/proc/%1/status").arg(pid));
      std::string state;
      if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
          if (line.startsWith("Name:") || line.startsWith("State:") || line.startsWith("Tgid:"))
            state += " " + line.simplified().toStdString();
      report += std::string("; process ") + (alive ? "there" : "gone") + state;
    }
    report += "\n";
  }
  return report.empty() ? "no lock file for " + device + "\n" : report;
}

int FreeLoopbackPort(const std::set<int>& taken) {
  for (;;) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    if (!taken.count(probe.serverPort())) return probe.serverPort();
  }
}

}  // namespace orlenta::testing
