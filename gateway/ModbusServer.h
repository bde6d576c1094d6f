#pragma once
// Modbus TCP for SCADA: every meter under its own unit id, its sixteen registers
// (gateway/ModbusRegisters.h) read with function 04 or 03, answered at once from what
// the lines last read. The MBAP header is framed here on QTcpServer, the PDU by Qt
// Serial Bus: Qt's own Modbus TCP server answers one unit id only.

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "gateway/Config.h"
#include "gateway/MeterTable.h"

class QTcpSocket;

namespace orlenta::gateway {

class TModbusServer : public QObject {
  Q_OBJECT

 public:
  TModbusServer(const TModbusConfig& config, const TMeterTable& meters, QObject* parent = nullptr);
  ~TModbusServer() override;

  // Starts listening; false, with the reason, when the address cannot be had.
  bool Listen(std::string& error);
  bool Listening() const { return server_.isListening(); }
  int Clients() const { return static_cast<int>(clients_.size()); }

 private:
  struct TClient {
    QByteArray Pending;
    std::unique_ptr<QTimer> Idle;
  };

  void Accept();
  void Read(QTcpSocket* socket);
  void Close(QTcpSocket* socket);

  TModbusConfig config_;
  const TMeterTable& meters_;
  QTcpServer server_;
  std::unordered_map<QTcpSocket*, TClient> clients_;
};

}  // namespace orlenta::gateway
