#include "cli/LineSession.h"

#include <QEventLoop>

#include "cli/ExitStatus.h"
#include "cli/FrameLog.h"
#include "link/ComPort.h"
#include "link/command_names.h"
#include "link/frame.h"

namespace orlenta::cli {

// Waits for the end of the exchange it was armed for; ends of exchanges nobody asked
// for (stray bytes that made up a reply's length) are not it.
class TLineSession::TEndWaiter : public TExchangeListener {
 public:
  void Arm() { end_.reset(); }
  void ExchangeEnded(const TExchangeEnd& end) override {
    if (!end.Requested) return;
    end_ = end;
    loop_.quit();
  }
  TExchangeEnd Wait() {
    if (!end_) loop_.exec();
    return *end_;
  }

 private:
  std::optional<TExchangeEnd> end_;
  QEventLoop loop_;
};

TLineSession::TLineSession(const TLineSettings& settings)
    : link_(query_, settings.Timeout), address_(settings.Address), waiter_(std::make_unique<TEndWaiter>()) {
  InitCommands();
  link_.ComPort.Ports() = settings.Ports;
  int number = settings.ComNumber;
  if (!settings.Device.isEmpty()) {
    number = link_.ComPort.Ports().NumberFor(settings.Device);
    if (number == 0) {
      number = link_.ComPort.Ports().FreeNumber();
      link_.ComPort.Ports().Map(number, settings.Device);
    }
  }
  link_.ComPort.SetComNumber(static_cast<std::uint16_t>(number));
  link_.ComPort.SetBaud(settings.Baud);
  link_.Tap().Subscribe(waiter_.get());
  if (settings.Verbose) {
    log_ = std::make_unique<TFrameLog>();
    link_.Tap().Subscribe(log_.get());
  }
  link_.Start();
}

TLineSession::~TLineSession() {
  link_.Tap().Unsubscribe(waiter_.get());
  if (log_) link_.Tap().Unsubscribe(log_.get());
}

int TLineSession::Baud() const { return link_.ComPort.Baud(); }

void TLineSession::SetBaud(int baud) {
  try {
    link_.ComPort.SetBaud(baud);
  } catch (const EComPortError& e) {
    throw ECliError(TExit::Port, e.what());
  }
}

void TLineSession::SetTimeout(std::chrono::milliseconds timeout) { link_.Timer_Out.setInterval(timeout); }

TBytes TLineSession::Exchange(TCmd command, const TBytes& payload) {
  const TExchangeEnd end = TryExchange(command, payload);
  RequireAccepted(end);
  return end.Reply;
}

TExchangeEnd TLineSession::TryExchange(TCmd command, const TBytes& payload) {
  query_.Adr = address_;
  query_.SetCommand(command);
  for (std::uint8_t b : payload) query_.AddByte(b);
  return Run();
}

TExchangeEnd TLineSession::TryFrame(const TBytes& frame, std::uint8_t reply_len) {
  // A frame of any code and length: the query's fields are set as SetCommand would set
  // them from a row of the table.
  const std::optional<TCmd> known = CommandByCode(frame.at(2));
  query_.SetCommand(known.value_or(ReadAddress));
  query_.CmdNo = known ? static_cast<std::uint8_t>(*known) : static_cast<std::uint8_t>(kCommandCount);
  query_.Adr = AddressAt(frame.data());
  query_.Code = frame[2];
  query_.ReqLen = static_cast<std::uint8_t>(frame.size() + kCrcLen);
  query_.AnsLen = reply_len;
  for (std::size_t i = kDataStart; i < frame.size(); ++i) query_.AddByte(frame[i]);
  return Run();
}

TExchangeEnd TLineSession::Run() {
  waiter_->Arm();
  try {
    query_.Send();
  } catch (const EComPortError& e) {
    throw ECliError(TExit::Port, e.what());
  }
  return waiter_->Wait();
}

void RequireAccepted(const TExchangeEnd& end) {
  if (end.Outcome == TOutcome::Accepted) return;
  if (end.Outcome == TOutcome::PortError) throw ECliError(TExit::Port, end.Detail);
  throw ECliError(TExit::DeviceFault, std::string(OutcomeText(end.Outcome)));
}

}  // namespace orlenta::cli
