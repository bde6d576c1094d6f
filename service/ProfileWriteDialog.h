#pragma once
// "Записать конфигурацию в прибор": the settings of a profile beside the device's, a
// tick box on each that differs; "Записать" writes the ticked ones, reads the device
// back and tells of each whether it took. The controls and their places are in
// ProfileWriteDialog.ui; they are the dialog's public members, by their designer names.

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "device/Profile.h"
#include "device/ProfileFields.h"
#include "link/DeviceLink.h"

// The dialog's controls, made by uic from service/ProfileWriteDialog.ui.
#include "ui_ProfileWriteDialog.h"

namespace orlenta {

class TProfileWriteDialog : public QDialog, public Ui::TProfileWriteDialog {
  Q_OBJECT

 public:
  // device: the settings just read from the meter at address. level_names: the output
  // levels as the "Параметры" page names them.
  TProfileWriteDialog(TDeviceLink& link, std::uint16_t address, const QString& file, TProfile profile,
                      TDeviceInfo device, QStringList level_names, QWidget* parent = nullptr);

  // One row per setting, in the order they are written: the address last.
  const std::vector<TProfileField>& Fields() const { return fields_; }
  // A row has a tick box when the device's value differs from the file's.
  bool Tickable(int row) const;
  bool Ticked(int row) const;
  void SetTicked(int row, bool ticked);
  // "записано", "не записано", "отправлено, не проверено", or empty before a write.
  QString Result(int row) const;
  QString DeviceText(int row) const;
  // The address the meter answers to now: the file's once the address has been written.
  std::uint16_t Address() const { return address_; }

  // "Записать".
  void WriteButtonClick();

 private:
  enum class TWrite { NotWritten, Sent };

  void FillRows();
  QString Show(const TProfileField& field, const TDeviceInfo& info) const;

  TDeviceLink& link_;
  std::uint16_t address_;
  TProfile profile_;
  TDeviceInfo device_;
  QStringList level_names_;
  std::vector<TProfileField> fields_;
};

}  // namespace orlenta
