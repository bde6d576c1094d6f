#include "gateway/ModbusServer.h"

#include <QHostAddress>
#include <QTcpSocket>

#include "gateway/ModbusFraming.h"
#include "gateway/ModbusRegisters.h"

namespace orlenta::gateway {

TModbusServer::TModbusServer(const TModbusConfig& config, const TMeterTable& meters, QObject* parent)
    : QObject(parent), config_(config), meters_(meters) {
  server_.setMaxPendingConnections(config_.MaxClients + 16);
  connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

TModbusServer::~TModbusServer() {
  server_.close();
  for (auto& [socket, client] : clients_) {
    socket->disconnect(this);
    socket->deleteLater();
  }
}

bool TModbusServer::Listen(std::string& error) {
  const QHostAddress host(QString::fromStdString(config_.Listen.Host));
  const QHostAddress address =
      host.isNull() && config_.Listen.Host == "localhost" ? QHostAddress(QHostAddress::LocalHost) : host;
  if (address.isNull()) {
    error = "modbus: " + config_.Listen.Host + " is no IP address to listen on";
    return false;
  }
  if (!server_.listen(address, config_.Listen.Port)) {
    error = "modbus: cannot listen on " + config_.Listen.Host + ":" + std::to_string(config_.Listen.Port) + ": " +
            server_.errorString().toStdString();
    return false;
  }
  return true;
}

void TModbusServer::Accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    if (Clients() >= config_.MaxClients) {
      // Taken and closed at once, so that the client hears no and does not hang.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Each answer goes out at once: with Nagle's rule, an answer that follows another
    // on the same connection (a client with several requests open) waited for the
    // client's delayed acknowledgement, about 1 % of the answers 8 to 10 ms late.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    TClient& client = clients_[socket];
    client.Idle = std::make_unique<QTimer>();
    client.Idle->setSingleShot(true);
    client.Idle->setInterval(std::chrono::seconds(config_.IdleTimeoutS));
    connect(client.Idle.get(), &QTimer::timeout, this, [this, socket] { Close(socket); });
    client.Idle->start();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Close(socket); });
  }
}

void TModbusServer::Close(QTcpSocket* socket) {
  if (clients_.erase(socket) == 0) return;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void TModbusServer::Read(QTcpSocket* socket) {
  if (const auto it = clients_.find(socket); it != clients_.end()) it->second.Pending += socket->readAll();
  TMbapFrame frame;
  for (;;) {
    // Looked up each time: an answer's write may have let the client go.
    const auto it = clients_.find(socket);
    if (it == clients_.end()) return;
    switch (TakeMbapFrame(it->second.Pending, frame)) {
      case TTake::NeedMore:  // the rest may come until the idle time-out
        return;
      case TTake::Refuse:  // a header that lies leaves nothing to frame by
        Close(socket);
        return;
      case TTake::Frame:
        it->second.Idle->start();
        socket->write(
            MbapReply(frame, ModbusAnswer(meters_, frame.UnitId, frame.Request, std::chrono::steady_clock::now())));
        break;
    }
  }
}

}  // namespace orlenta::gateway
