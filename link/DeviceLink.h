#pragma once
// One request on the line at a time: the port, the reply time-out and the worker,
// wired together. The main window owns one.

#include <QObject>
#include <QTimer>
#include <memory>

#include "link/ComPort.h"
#include "link/Thread1.h"
#include "link/typeCMD.h"

namespace orlenta {

class TDeviceLink : public QObject, public TLine {
  Q_OBJECT

 public:
  explicit TDeviceLink(QObject* parent = nullptr);
  ~TDeviceLink() override;

  // Start-up: the query sends through this link, and the worker is created asleep.
  void Start(TQuery& query);
  void SetRoutes(TReplyRoutes routes) { routes_ = std::move(routes); }

  // Program end: the worker is ended and the query no longer sends through this link.
  // Called while the query still exists.
  void StopWorker();

  // Stop traffic: the reply time-out off, then the worker parked.
  void StopReception();

  TComPort ComPort;
  QTimer Timer_Out;
  Th1* Worker() const { return worker_.get(); }

  // TLine: what Send needs.
  void DiscardInput() override { ComPort.DiscardInput(); }
  void DiscardOutput() override { ComPort.DiscardOutput(); }
  void WriteBlock(const std::uint8_t* data, std::size_t len) override { ComPort.WriteBlock(data, len); }
  void StartReplyTimeout() override;

  void ComPortTrigger();
  void Timer_OutTimer();

 private:
  TQuery* query_ = nullptr;
  TReplyRoutes routes_;
  std::unique_ptr<Th1> worker_;
};

}  // namespace orlenta
