#include "tests/support/simulated_link.h"

#include <memory>

namespace orlenta::testing {

SimulatedLink::SimulatedLink(const std::vector<std::string>& sim_args, std::chrono::milliseconds reply_timeout)
    : link_(query_, clock_, reply_timeout) {
  auto line = std::make_unique<TSimulatedLine>(clock_, sim_args);
  line_ = line.get();
  link_.ComPort.UseTransport(std::move(line));
  link_.ComPort.SetDevicePath(QStringLiteral("simulated"));
  link_.Start();
}

SimulatedLink::~SimulatedLink() { clock_.Settle(); }

int SimulatedLink::Field(std::uint16_t address, const std::string& name) {
  return std::stoi(line_->State(address).at(name));
}

}  // namespace orlenta::testing
