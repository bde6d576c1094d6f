#pragma once
// The gateway at work: every configured line polled on a thread of its own, a log line
// for each change of state, what the lines read kept in the meter table, and the
// services answering from it. A reload keeps what did not change.

#include <QObject>
#include <QTimer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gateway/Config.h"
#include "gateway/LineRunner.h"
#include "gateway/Log.h"
#include "gateway/MeterTable.h"
#include "gateway/MetricsServer.h"
#include "gateway/ModbusServer.h"
#include "gateway/MqttPublisher.h"
#include "link/FineTimer.h"

namespace orlenta::gateway {

class TGateway : public QObject {
  Q_OBJECT

 public:
  // verbose: every value read is logged too. The lines run on the platform given: the
  // system's clock and serial ports unless a test gives its own. The log is standard
  // error's, and a test's copy of the lines when it gives one.
  TGateway(TGatewayConfig config, bool verbose, TLinePlatform platform = {}, TLog log = {}, QObject* parent = nullptr);
  ~TGateway() override;

  // A new configuration, already checked: lines configured as before keep polling and
  // their meters keep what was read; a service whose section changed starts anew.
  void Reload(TGatewayConfig config);

  // Every line's thread took a heartbeat lately: what systemd's watchdog is told.
  bool LinesAlive() const;
  // The port the Modbus server listens on; 0 when it does not.
  std::uint16_t ModbusPort() const { return modbus_ && modbus_->Listening() ? modbus_->Port() : 0; }
  // The MQTT side, while there is one: for a test on its own clock, which asks it
  // whether the broker still owes an answer before it lets time pass.
  const TMqttPublisher* Mqtt() const { return mqtt_.get(); }

 private:
  // The gateway's one clock: the platform's, or the system's.
  TClock& Clock() const { return platform_.Clock ? *platform_.Clock : SystemClock(); }
  void StartLine(const TLineConfig& line);
  void StartModbus();
  void StartMetrics();
  // Listening for Modbus or metrics; an address that cannot be had is told once (first)
  // and tried again every 5 s, while the rest serves. False when it failed.
  bool ListenModbus(bool first);
  bool ListenMetrics(bool first);
  bool TellListening(const std::string& service, const TListenAddress& at, bool listening, const std::string& error,
                     bool first);
  void RetryListening();
  void StartMqtt();
  void Watch(TLineRunner& runner);
  // A heartbeat to every line's thread, and a log line for each that stops or starts
  // taking them.
  void Beat();
  // What a line told, into the table and on to the services.
  void TookState(const std::string& line, std::uint16_t address, TMeterState state);
  void TookIdentity(const std::string& line, std::uint16_t address, const TMeterIdentity& identity);
  void TookDescription(const std::string& line, std::uint16_t address, std::uint8_t param, std::uint8_t unit,
                       std::uint8_t dp);
  void TookValue(const std::string& line, const TMeterValue& value);

  TGatewayConfig config_;
  bool verbose_;
  TLog log_;
  TLinePlatform platform_;
  TMeterTable meters_;
  std::unique_ptr<TModbusServer> modbus_;
  std::unique_ptr<TMetricsServer> metrics_;
  std::unique_ptr<TMqttPublisher> mqtt_;
  std::vector<std::unique_ptr<TLineRunner>> lines_;
  // On the gateway's clock: a test lets the 5 s pass when it says so.
  TFineTimer listen_retry_;
  QTimer heartbeat_;
  std::set<std::string> stuck_;  // lines whose thread is told as not answering
};

}  // namespace orlenta::gateway
