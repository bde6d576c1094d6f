#pragma once
// One device line for the command line: the same line as the window's (station/), with
// each exchange run to its end before the next begins. It keeps no traffic: the frames
// are printed with --verbose, not kept.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

#include "device/LinkExchanger.h"
#include "device/Scan.h"
#include "link/DeviceLink.h"
#include "link/Exchange.h"
#include "station/Station.h"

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

// Exchange (of TExchanger) ends the program with status 1 and the window's words when
// the device does not answer or answers with a wrong checksum. Whatever the port
// refuses ends it with status 3 and the port's words.
class TLineSession : public TScanLine {
 public:
  // The device is opened by the first exchange.
  explicit TLineSession(const TLineSettings& settings);
  ~TLineSession() override;
  TLineSession(const TLineSession&) = delete;
  TLineSession& operator=(const TLineSession&) = delete;

  // One request to the session's address: a silent or garbled device is an outcome.
  TExchangeEnd TryExchange(TCmd command, const TBytes& payload = {}) override;
  // A frame given whole but for its CRC, with the reply length expected.
  TExchangeEnd TryFrame(const TBytes& frame, std::uint8_t reply_len);

  std::uint16_t Address() const { return exchanger_.Address(); }
  void SetAddress(std::uint16_t address) override { exchanger_.SetAddress(address); }
  int Baud() const { return exchanger_.Baud(); }
  void SetBaud(int baud) override;
  void SetTimeout(std::chrono::milliseconds timeout) override { exchanger_.SetTimeout(timeout); }
  std::chrono::milliseconds Timeout() const { return exchanger_.Timeout(); }
  // Requests with completions on the session's line.
  TRequestQueue& Requests() { return exchanger_.Requests(); }
  // The pause between polled values, as the window times it.
  TFineTimer& PauseTimer() { return station_.PauseTimer; }

 private:
  TStation station_;
  TLinkExchanger exchanger_;
  std::unique_ptr<TFrameLog> log_;
};

}  // namespace orlenta::cli
