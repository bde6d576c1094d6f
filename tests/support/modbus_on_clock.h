#pragma once
// A libmodbus client of the gateway in the test's own process (TGatewayOnClock): the
// client blocks until it is answered, so each of its calls runs on a thread of its own
// while the test's thread serves the gateway, time standing still on the gateway's
// clock. One connection for all its calls, as a SCADA keeps it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/gateway_on_clock.h"
#include "tests/support/modbus_client.h"

namespace orlenta::testing {

class TModbusOnClock {
 public:
  TModbusOnClock(TGatewayOnClock& gateway, int port);
  ~TModbusOnClock();
  TModbusOnClock(const TModbusOnClock&) = delete;
  TModbusOnClock& operator=(const TModbusOnClock&) = delete;

  bool Connected() const { return client_->Connected(); }
  // As TModbusClient's: the registers, or none and the exception.
  std::vector<std::uint16_t> Read(int unit, int function, int start, int count, int* exception = nullptr);
  int WriteOne(int unit);

 private:
  // The call on a thread of its own, the gateway served until it is done.
  void Served(const std::function<void()>& call);

  TGatewayOnClock& gateway_;
  std::unique_ptr<TModbusClient> client_;
};

}  // namespace orlenta::testing
