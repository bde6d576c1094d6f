#pragma once
// SIGTERM, SIGINT and SIGHUP turned into calls on the Qt event loop: the handler only
// writes the signal's number into a pipe, which the loop reads.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace orlenta::gateway {

class TSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one object at a time.
  TSignals(std::function<void()> stop, std::function<void()> reload, QObject* parent = nullptr);
  ~TSignals() override;

 private:
  void Read();

  std::function<void()> stop_;
  std::function<void()> reload_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orlenta::gateway
