#include "gateway/ModbusServer.h"

#include <QHostAddress>
#include <QTcpSocket>

#include "gateway/Log.h"
#include "gateway/ModbusFraming.h"
#include "gateway/ModbusRegisters.h"

namespace orlenta::gateway {

namespace {

// A client that is refused and tries again at once would otherwise fill the journal.
constexpr std::chrono::minutes kRefusalsToldEvery{1};

// The function code as the client sent it: Qt keeps the exception bit apart.
std::uint8_t SentFunction(const QModbusRequest& request) {
  return static_cast<std::uint8_t>(request.functionCode() | (request.isException() ? QModbusPdu::ExceptionByte : 0));
}

}  // namespace

TModbusServer::TModbusServer(const TModbusConfig& config, const TMeterTable& meters, QObject* parent)
    : QObject(parent), config_(config), meters_(meters) {
  server_.setMaxPendingConnections(config_.MaxClients + 16);
  connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
  // Counted from 0, so that a rate over them has a start before the first of each: the
  // functions served and the exceptions they may give.
  for (const QModbusPdu::FunctionCode f : {QModbusPdu::ReadHoldingRegisters, QModbusPdu::ReadInputRegisters})
    counts_.Requests[f] = 0;
  for (const QModbusPdu::ExceptionCode e :
       {QModbusPdu::IllegalFunction, QModbusPdu::IllegalDataAddress, QModbusPdu::IllegalDataValue,
        QModbusPdu::GatewayPathUnavailable, QModbusPdu::GatewayTargetDeviceFailedToRespond})
    counts_.Exceptions[e] = 0;
  refusals_told_.setSingleShot(true);
  refusals_told_.setInterval(kRefusalsToldEvery);
  connect(&refusals_told_, &QTimer::timeout, this, [this] {
    if (!untold_.empty()) TellRefused();
  });
}

TModbusServer::~TModbusServer() {
  if (!untold_.empty()) TellRefused();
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
      Refused(TRefusal::TooMany);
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
        Refused(TRefusal::Lied);
        Close(socket);
        return;
      case TTake::Frame: {
        it->second.Idle->start();
        ++counts_.Requests[SentFunction(frame.Request)];
        const QModbusResponse answer =
            ModbusAnswer(meters_, frame.UnitId, frame.Request, meters_.Now(), config_.Offline);
        if (answer.isException()) ++counts_.Exceptions[static_cast<std::uint8_t>(answer.exceptionCode())];
        socket->write(MbapReply(frame, answer));
        break;
      }
    }
  }
}

TModbusFigures TModbusServer::Figures() const {
  TModbusFigures figures = counts_;
  figures.Clients = Clients();
  return figures;
}

void TModbusServer::Refused(TRefusal why) {
  ++counts_.Refused;
  ++untold_[why];
  // The first at once; those within the minute after it in one line at its end.
  if (!refusals_told_.isActive()) TellRefused();
}

void TModbusServer::TellRefused() {
  std::uint64_t total = 0;
  std::string why;
  for (const auto& [refusal, count] : untold_) {
    total += count;
    why += (why.empty() ? "" : ", ") + std::to_string(count) +
           (refusal == TRefusal::TooMany ? " beyond max_clients = " + std::to_string(config_.MaxClients)
                                         : " for a header that lies");
  }
  Log(TLevel::Warning, "modbus: " + std::to_string(total) + (total == 1 ? " client" : " clients") + " refused" +
                           (refusals_told_before_ ? " since the last such line" : "") + ": " + why);
  untold_.clear();
  refusals_told_before_ = true;
  refusals_told_.start();
}

}  // namespace orlenta::gateway
