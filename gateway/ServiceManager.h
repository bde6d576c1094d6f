#pragma once
// What systemd is told of the gateway (Type=notify): ready once serving, reloading and
// ready again around a reload, stopping at the end, and a watchdog ping from the Qt
// event loop, so that a frozen loop gets the service restarted. Outside systemd
// (no NOTIFY_SOCKET) every call does nothing.

#include <QObject>
#include <QTimer>

namespace orlenta::gateway {

class TServiceManager : public QObject {
  Q_OBJECT

 public:
  explicit TServiceManager(QObject* parent = nullptr);

  void Ready();
  void Reloading();
  void Stopping();

 private:
  QTimer watchdog_;
};

}  // namespace orlenta::gateway
