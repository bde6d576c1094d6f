#include "tests/support/modbus_on_clock.h"

#include <chrono>
#include <future>

namespace orlenta::testing {

TModbusOnClock::TModbusOnClock(TGatewayOnClock& gateway, int port) : gateway_(gateway) {
  Served([&] { client_ = std::make_unique<TModbusClient>(port); });
}

// Closed on a thread of its own too: the gateway may answer the close.
TModbusOnClock::~TModbusOnClock() {
  Served([&] { client_.reset(); });
}

std::vector<std::uint16_t> TModbusOnClock::Read(int unit, int function, int start, int count, int* exception) {
  std::vector<std::uint16_t> words;
  Served([&] { words = client_->Read(unit, function, start, count, exception); });
  return words;
}

int TModbusOnClock::WriteOne(int unit) {
  int exception = 0;
  Served([&] { exception = client_->WriteOne(unit); });
  return exception;
}

void TModbusOnClock::Served(const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  // Should the gateway not answer, libmodbus gives up on its own after its time-out:
  // the wait below ends with it.
  gateway_.Await([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  done.get();
}

}  // namespace orlenta::testing
