#pragma once
// The gateway at work: every configured line polled on a thread of its own, and a log
// line for each change of a meter's state, what they read kept in the meter table, and
// Modbus TCP answering from it.

#include <QObject>
#include <memory>
#include <vector>

#include "gateway/Config.h"
#include "gateway/LineRunner.h"
#include "gateway/MeterTable.h"
#include "gateway/ModbusServer.h"

namespace orlenta::gateway {

class TGateway : public QObject {
  Q_OBJECT

 public:
  // verbose: every value read is logged too.
  TGateway(TGatewayConfig config, bool verbose, QObject* parent = nullptr);
  ~TGateway() override;

 private:
  void Watch(TLineRunner& runner);
  const TMeterConfig& Meter(const TLineConfig& line, std::uint16_t address) const;

  TGatewayConfig config_;
  bool verbose_;
  TMeterTable meters_;
  std::unique_ptr<TModbusServer> modbus_;
  std::vector<std::unique_ptr<TLineRunner>> lines_;
};

}  // namespace orlenta::gateway
