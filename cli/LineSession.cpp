#include "cli/LineSession.h"

#include "cli/ExitStatus.h"
#include "cli/FrameLog.h"
#include "link/ComPort.h"

namespace orlenta::cli {
namespace {

// What the port refuses ends the program with its own status.
template <typename Fn>
auto OnPort(Fn&& fn) {
  try {
    return fn();
  } catch (const EComPortError& e) {
    throw ECliError(TExit::Port, e.what());
  }
}

}  // namespace

TLineSession::TLineSession(const TLineSettings& settings)
    : station_({{}, settings.Timeout, false}), exchanger_(station_.Link, settings.Address) {
  station_.Link.ComPort.Ports() = settings.Ports;
  if (settings.Device.isEmpty())
    station_.Link.ComPort.SetComNumber(static_cast<std::uint16_t>(settings.ComNumber));
  else
    station_.Link.ComPort.SetDevicePath(settings.Device);
  station_.Link.ComPort.SetBaud(settings.Baud);
  // After the exchanger: it hears of an exchange's end before the log prints it.
  if (settings.Verbose) {
    log_ = std::make_unique<TFrameLog>();
    station_.Link.Tap().Subscribe(log_.get());
  }
  station_.Link.Start();
}

TLineSession::~TLineSession() {
  if (log_) station_.Link.Tap().Unsubscribe(log_.get());
}

void TLineSession::SetBaud(int baud) {
  OnPort([&] { exchanger_.SetBaud(baud); });
}

TExchangeEnd TLineSession::TryExchange(TCmd command, const TBytes& payload) {
  return OnPort([&] { return exchanger_.TryExchange(command, payload); });
}

TExchangeEnd TLineSession::TryFrame(const TBytes& frame, std::uint8_t reply_len) {
  return OnPort([&] { return exchanger_.TryFrame(frame, reply_len); });
}

}  // namespace orlenta::cli
