#include "tests/support/mqtt_broker.h"

#include <unistd.h>

#include <QFile>
#include <QTcpSocket>

#include "tests/support/gateway_process.h"
#include "tests/support/run_until.h"

#ifndef MOSQUITTO_BROKER
#error "MOSQUITTO_BROKER must name the mosquitto program"
#endif

namespace orlenta::testing {

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kPortTries = 5;

bool Accepts(int port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  const bool accepted = probe.waitForConnected(200);
  probe.abort();
  return accepted;
}

}  // namespace

TMqttBroker::TMqttBroker(std::string dir) : dir_(std::move(dir)) {}

TMqttBroker::~TMqttBroker() { Stop(SIGKILL); }

bool TMqttBroker::Start(int port, const std::string& extra) {
  if (port != 0) return StartOn(port, extra);
  for (int i = 0; i < kPortTries; ++i)
    if (StartOn(FreeLoopbackPort(), extra)) return true;
  return false;
}

bool TMqttBroker::StartOn(int port, const std::string& extra) {
  Stop(SIGKILL);
  port_ = port;
  const QString config = QString::fromStdString(dir_ + "/mosquitto.conf");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  std::string text = "listener " + std::to_string(port) + " 127.0.0.1\npersistence false\n";
  if (extra.find("allow_anonymous") == std::string::npos) text += "allow_anonymous true\n";
  // As root it would become the user mosquitto, who cannot read the test's private
  // folder with its certificates and passwords.
  if (::geteuid() == 0) text += "user root\n";
  file.write((text + extra).c_str());
  file.close();
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardOutputFile(QString::fromStdString(dir_ + "/mosquitto.log"), QIODevice::Append);
  process_.start(QStringLiteral(MOSQUITTO_BROKER), {QStringLiteral("-c"), config});
  if (!process_.waitForStarted(kStartTimeoutMs)) return false;
  // A port taken in between ends it at once.
  if (RunUntil([&] { return !Running() || Accepts(port); }, kStartTimeoutMs) && Running()) return true;
  Stop(SIGKILL);
  return false;
}

void TMqttBroker::Stop(int signal_number) {
  if (!Running()) return;
  ::kill(static_cast<pid_t>(process_.processId()), signal_number);
  if (!process_.waitForFinished(kStartTimeoutMs)) {
    process_.kill();
    process_.waitForFinished(kStartTimeoutMs);
  }
}

std::string TMqttBroker::Log() const {
  QFile file(QString::fromStdString(dir_ + "/mosquitto.log"));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace orlenta::testing
