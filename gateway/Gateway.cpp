#include "gateway/Gateway.h"

#include <algorithm>
#include <string>

#include "gateway/Log.h"

namespace orlenta::gateway {

TGateway::TGateway(TGatewayConfig config, bool verbose, QObject* parent)
    : QObject(parent), config_(std::move(config)), verbose_(verbose), meters_(config_) {
  if (config_.Modbus) {
    modbus_ = std::make_unique<TModbusServer>(*config_.Modbus, meters_);
    std::string error;
    if (modbus_->Listen(error))
      Log(TLevel::Info,
          "modbus: listening on " + config_.Modbus->Listen.Host + ":" + std::to_string(config_.Modbus->Listen.Port));
    else
      Log(TLevel::Error, error);
  }
  for (const TLineConfig& line : config_.Lines) {
    lines_.push_back(std::make_unique<TLineRunner>(line));
    Watch(*lines_.back());
  }
  Log(TLevel::Info, "gateway " + config_.Name + " started: " + std::to_string(config_.Lines.size()) +
                        (config_.Lines.size() == 1 ? " line" : " lines"));
}

TGateway::~TGateway() {
  // The lines go first: nothing they tell reaches the table or the server after this.
  lines_.clear();
  modbus_.reset();
  Log(TLevel::Info, "gateway " + config_.Name + " stopped");
}

const TMeterConfig& TGateway::Meter(const TLineConfig& line, std::uint16_t address) const {
  return *std::find_if(line.Meters.begin(), line.Meters.end(),
                       [address](const TMeterConfig& m) { return m.Address == address; });
}

void TGateway::Watch(TLineRunner& runner) {
  const TLineConfig& line = runner.Config();
  const std::string name = line.Name;
  connect(&runner, &TLineRunner::StateChanged, this,
          [this, name](std::uint16_t address, TMeterState state) { meters_.SetState(name, address, state); });
  connect(&runner, &TLineRunner::MeterIdentified, this,
          [this, name](std::uint16_t address, const TMeterIdentity& identity) {
            meters_.SetIdentity(name, address, identity);
          });
  connect(&runner, &TLineRunner::ValueRead, this,
          [this, name](const TMeterValue& value) { meters_.SetValue(name, value, std::chrono::steady_clock::now()); });
  auto meter_words = [this, &line](std::uint16_t address) {
    return "line " + line.Name + ": meter " + std::to_string(address) + " (" + Meter(line, address).Name + ")";
  };
  connect(&runner, &TLineRunner::StateChanged, this, [meter_words](std::uint16_t address, TMeterState state) {
    if (state == TMeterState::Online)
      Log(TLevel::Info, meter_words(address) + " online");
    else if (state == TMeterState::Offline)
      Log(TLevel::Warning, meter_words(address) + " offline: no good answer");
  });
  connect(&runner, &TLineRunner::MeterIdentified, this,
          [meter_words](std::uint16_t address, const TMeterIdentity& identity) {
            Log(TLevel::Info, meter_words(address) + ": serial " + std::to_string(identity.Serial) + ", year " +
                                  std::to_string(identity.Year) + ", " + std::to_string(identity.ParamCount) +
                                  " parameters");
          });
  if (verbose_)
    connect(&runner, &TLineRunner::ValueRead, this, [meter_words](const TMeterValue& v) {
      Log(TLevel::Debug, meter_words(v.Address) + ": parameter " + std::to_string(v.Param) + " = " +
                             std::to_string(v.Value) + " (unit " + std::to_string(v.Unit) + ", dp " +
                             std::to_string(v.Dp) + ")");
    });
}

}  // namespace orlenta::gateway
