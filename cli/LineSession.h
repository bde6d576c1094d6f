#pragma once
// One device line for the command line: the same query object, link, reception and
// time-out as the window, with each exchange run to its end before the next begins.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "link/DeviceLink.h"
#include "link/Exchange.h"

namespace orlenta::cli {

class TFrameLog;

struct TLineSettings {
  QString Device;       // a device path; when empty, ComNumber is used
  TPortTable Ports;     // which device a COM number opens
  int ComNumber = 0;    // opened as the window opens it, through the port table
  int Baud = 9600;
  std::uint16_t Address = 0;
  std::chrono::milliseconds Timeout = kReplyTimeout;
  bool Verbose = false;
};

class TLineSession {
 public:
  // The device is opened by the first exchange.
  explicit TLineSession(const TLineSettings& settings);
  ~TLineSession();
  TLineSession(const TLineSession&) = delete;
  TLineSession& operator=(const TLineSession&) = delete;

  // One request to the session's address; the whole reply frame. A device that does
  // not answer, or answers with a wrong checksum, ends the program with status 1 and
  // the window's words; a port that will not open with status 3 and the port's words.
  TBytes Exchange(TCmd command, const TBytes& payload = {});
  // The same, but a silent or garbled device is an outcome, not an error: a scan asks
  // addresses where nobody may be.
  TExchangeEnd TryExchange(TCmd command, const TBytes& payload = {});
  // A frame given whole but for its CRC, with the reply length expected.
  TExchangeEnd TryFrame(const TBytes& frame, std::uint8_t reply_len);

  std::uint16_t Address() const { return address_; }
  void SetAddress(std::uint16_t address) { address_ = address; }
  int Baud() const;
  void SetBaud(int baud);
  void SetTimeout(std::chrono::milliseconds timeout);

 private:
  class TEndWaiter;

  TExchangeEnd Run();

  TQuery query_;
  TDeviceLink link_;
  std::uint16_t address_;
  std::unique_ptr<TEndWaiter> waiter_;
  std::unique_ptr<TFrameLog> log_;
};

// Throws the exit of a failed exchange: the window's words for the device's faults.
void RequireAccepted(const TExchangeEnd& end);

}  // namespace orlenta::cli
