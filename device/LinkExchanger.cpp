#include "device/LinkExchanger.h"

#include <QEventLoop>
#include <optional>
#include <stdexcept>

#include "link/command_names.h"
#include "link/frame.h"

namespace orlenta {

// Waits for the end of the exchange it was armed for. Ends of exchanges nobody asked
// for (stray bytes that made up a reply's length) are not it, nor the end of an
// earlier request still queued in the tap when this one was armed.
class TLinkExchanger::TEndWaiter : public TExchangeListener {
 public:
  void Arm() {
    end_.reset();
    armed_us_ = MonotonicMicroseconds();
  }
  void ExchangeEnded(const TExchangeEnd& end) override {
    if (!end.Requested || end.TimeUs < armed_us_) return;
    end_ = end;
    loop_.quit();
  }
  TExchangeEnd Wait() {
    if (!end_) loop_.exec();
    // Only an application that quits every loop at once gets here without an end.
    if (!end_) throw std::runtime_error("the exchange was abandoned");
    return *end_;
  }

 private:
  std::optional<TExchangeEnd> end_;
  std::int64_t armed_us_ = 0;
  QEventLoop loop_;
};

TLinkExchanger::TLinkExchanger(TDeviceLink& link, std::uint16_t address)
    : link_(link), address_(address), waiter_(std::make_unique<TEndWaiter>()) {
  link_.Tap().Subscribe(waiter_.get());
}

TLinkExchanger::~TLinkExchanger() { link_.Tap().Unsubscribe(waiter_.get()); }

int TLinkExchanger::Baud() const { return link_.ComPort.Baud(); }

void TLinkExchanger::SetBaud(int baud) { link_.ComPort.SetBaud(baud); }

void TLinkExchanger::SetTimeout(std::chrono::milliseconds timeout) { link_.Timer_Out.setInterval(timeout); }

TExchangeEnd TLinkExchanger::TryExchange(TCmd command, const TBytes& payload) {
  TQuery& query = link_.Query();
  query.Adr = address_;
  query.SetCommand(command);
  for (std::uint8_t b : payload) query.AddByte(b);
  return Run();
}

TExchangeEnd TLinkExchanger::TryFrame(const TBytes& frame, std::uint8_t reply_len) {
  // A frame of any code and length: the query's fields are set as SetCommand would set
  // them from a row of the table.
  TQuery& query = link_.Query();
  const std::optional<TCmd> known = CommandByCode(frame.at(2));
  query.SetCommand(known.value_or(ReadAddress));
  query.CmdNo = known ? static_cast<std::uint8_t>(*known) : static_cast<std::uint8_t>(kCommandCount);
  query.Adr = AddressAt(frame.data());
  query.Code = frame[2];
  query.ReqLen = static_cast<std::uint8_t>(frame.size() + kCrcLen);
  query.AnsLen = reply_len;
  for (std::size_t i = kDataStart; i < frame.size(); ++i) query.AddByte(frame[i]);
  return Run();
}

TExchangeEnd TLinkExchanger::Run() {
  waiter_->Arm();
  link_.Query().Send();
  return waiter_->Wait();
}

}  // namespace orlenta
