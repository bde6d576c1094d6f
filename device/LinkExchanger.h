#pragma once
// Exchanges on a device link run one at a time to their end: the request is submitted
// to the line's queue, and a nested event loop runs until its completion is told. The
// reply worker, the time-out and every listener of the tap go on as for any other
// request, so the traffic monitor sees these too. Requests of the table have their
// replies matched to the meter (address and code); a raw frame keeps the CRC-only rule.

#include <chrono>
#include <cstdint>

#include "device/Scan.h"
#include "link/DeviceLink.h"
#include "link/RequestQueue.h"

namespace orlenta {

class TLinkExchanger : public TScanLine {
 public:
  // The link is started, and outlives the exchanger.
  TLinkExchanger(TDeviceLink& link, std::uint16_t address);
  ~TLinkExchanger() override;
  TLinkExchanger(const TLinkExchanger&) = delete;
  TLinkExchanger& operator=(const TLinkExchanger&) = delete;

  // Throws the port's own error (EComPortError) when the request cannot go out.
  // WriteAddress's reply is matched on the new address, which the meter answers from.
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
  std::chrono::milliseconds Timeout() const { return timeout_; }
  // The line's queue, for a front end that runs requests of its own with completions.
  TRequestQueue& Requests() { return queue_; }

 private:
  TExchangeEnd Run(TRequest request);

  TDeviceLink& link_;
  TRequestQueue queue_;
  std::uint16_t address_;
  std::chrono::milliseconds timeout_;
};

}  // namespace orlenta
