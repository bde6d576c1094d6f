#pragma once
// The progress of a service entry's exchanges in a box with "Отмена". The box is modal:
// the window takes no input while the exchanges run.

#include <QProgressDialog>
#include <QString>

#include "device/DeviceSettings.h"

class QWidget;

namespace orlenta {

class TServiceProgress {
 public:
  TServiceProgress(const QString& label, QWidget* parent);

  // Moves the bar; throws ECancelled once "Отмена" has been pressed.
  void Step(int done, int total);
  // For TDeviceSettings::ReadAll.
  TDeviceSettings::TProgress Reading() {
    return [this](int done, int total) { Step(done, total); };
  }

  QProgressDialog& Dialog() { return dialog_; }

 private:
  QProgressDialog dialog_;
};

}  // namespace orlenta
