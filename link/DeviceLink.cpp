#include "link/DeviceLink.h"

#include "link/Support.h"

namespace orlenta {

namespace {
constexpr int kReplyTimeoutMs = 1000;
}

TDeviceLink::TDeviceLink(QObject* parent) : QObject(parent) {
  // The time-out is a second of line silence; a coarse timer may fire 5% early.
  Timer_Out.setTimerType(Qt::PreciseTimer);
  Timer_Out.setInterval(kReplyTimeoutMs);
  connect(&Timer_Out, &QTimer::timeout, this, &TDeviceLink::Timer_OutTimer);
  connect(&ComPort, &TComPort::Trigger, this, &TDeviceLink::ComPortTrigger);
}

TDeviceLink::~TDeviceLink() { StopWorker(); }

void TDeviceLink::StopWorker() {
  // It may be waiting for a hand-over that will never run now; it ends either way.
  worker_.reset();
  if (query_) query_->SetLine(nullptr);
  query_ = nullptr;
}

void TDeviceLink::Start(TQuery& query) {
  query_ = &query;
  query.SetLine(this);
  worker_ = std::make_unique<Th1>(
      ComPort, query, [this] { HandleReply(*query_, routes_); },
      [this] {
        if (routes_.ExchangeFailed) routes_.ExchangeFailed();
        NoAnswer();
      },
      [](const QString& message) { ShowStandardError(message); });
}

void TDeviceLink::StartReplyTimeout() {
  if (!Timer_Out.isActive()) Timer_Out.start();
}

void TDeviceLink::StopReception() {
  Timer_Out.stop();
  if (worker_) worker_->Park();
}

void TDeviceLink::ComPortTrigger() {
  Timer_Out.start();  // restarts a running timer: a fresh period of silence begins
  if (query_ && worker_ && ComPort.BytesWaiting() >= query_->AnsLen) {
    Timer_Out.stop();
    worker_->Wake();
  }
}

void TDeviceLink::Timer_OutTimer() {
  if (worker_) worker_->Wake();
  Timer_Out.stop();
}

}  // namespace orlenta
