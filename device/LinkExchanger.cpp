#include "device/LinkExchanger.h"

#include <QEventLoop>
#include <optional>
#include <stdexcept>

#include "link/ComPort.h"
#include "protocol/frame.h"

namespace orlenta {

TLinkExchanger::TLinkExchanger(TDeviceLink& link, std::uint16_t address)
    : link_(link), queue_(link), address_(address), timeout_(link.Timer_Out.intervalAsDuration()) {}

TLinkExchanger::~TLinkExchanger() = default;

int TLinkExchanger::Baud() const { return link_.ComPort.Baud(); }

void TLinkExchanger::SetBaud(int baud) { link_.ComPort.SetBaud(baud); }

void TLinkExchanger::SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

TExchangeEnd TLinkExchanger::TryExchange(TCmd command, const TBytes& payload) {
  return Run(TRequest::Of(address_, command, payload));
}

TExchangeEnd TLinkExchanger::TryFrame(const TBytes& frame, std::uint8_t reply_len) {
  TRequest request;
  request.Address = AddressAt(frame.data());
  request.Code = frame.at(2);
  request.Payload.assign(frame.begin() + kDataStart, frame.end());
  request.ReplyLen = reply_len;
  request.Match = TReplyMatch::CrcOnly;
  request.Raw = true;
  return Run(std::move(request));
}

TExchangeEnd TLinkExchanger::Run(TRequest request) {
  request.Timeout = timeout_;
  const std::uint16_t address = request.Address;
  std::optional<TCompletion> end;
  QEventLoop loop;
  queue_.Submit(std::move(request), [&](const TCompletion& told) {
    end = told;
    loop.quit();
  });
  if (!end) loop.exec();
  // Only an application that quits every loop at once gets here without an end.
  if (!end) {
    queue_.CancelAll();
    throw std::runtime_error("the exchange was abandoned");
  }
  if (end->Outcome == TOutcome::PortError) throw EComPortError(end->Detail);
  return TExchangeEnd{
      std::move(end->Reply),  {},  end->Outcome, link_.Query().CmdNo, address, link_.Clock().NowUs(), end->ResponseUs,
      std::move(end->Detail), true};
}

}  // namespace orlenta
