#pragma once
// Exchanges on a device link run one at a time to their end: the request is sent
// through the link's query object, and a nested event loop runs until the link's tap
// tells how the exchange ended. The reply worker, the time-out and every listener of
// the tap go on as for any other request, so the traffic monitor sees these too.

#include <chrono>
#include <cstdint>
#include <memory>

#include "device/Scan.h"
#include "link/DeviceLink.h"

namespace orlenta {

class TLinkExchanger : public TScanLine {
 public:
  // The link is started, and outlives the exchanger.
  TLinkExchanger(TDeviceLink& link, std::uint16_t address);
  ~TLinkExchanger() override;
  TLinkExchanger(const TLinkExchanger&) = delete;
  TLinkExchanger& operator=(const TLinkExchanger&) = delete;

  // Throws the port's own error (EComPortError) when the request cannot go out.
  TExchangeEnd TryExchange(TCmd command, const TBytes& payload = {}) override;
  // A frame given whole but for its CRC (any code, any length), with the reply length
  // expected.
  TExchangeEnd TryFrame(const TBytes& frame, std::uint8_t reply_len);

  std::uint16_t Address() const { return address_; }
  void SetAddress(std::uint16_t address) override { address_ = address; }
  int Baud() const;
  // Reconfigures an open line at once; throws EComPortError when the port refuses.
  void SetBaud(int baud) override;
  void SetTimeout(std::chrono::milliseconds timeout) override;

 private:
  class TEndWaiter;

  TExchangeEnd Run();

  TDeviceLink& link_;
  std::uint16_t address_;
  std::unique_ptr<TEndWaiter> waiter_;
};

}  // namespace orlenta
