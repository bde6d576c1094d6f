/*
 * Runs the service entries as plain sequential code, each waiting in a modal box or on the line
 * until its step is over. Both profile entries run inside RunService, so a cancel or an error
 * thrown at any depth ends the entry at that point. ReadDevice gives both of them the meter's
 * present settings.
 */
#include "service/ServiceActions.h"

#include <QDateTime>
#include <QFileDialog>

#include "device/DeviceSettings.h"
#include "device/ProfileFields.h"
#include "device/ProfileFile.h"
#include "service/ProfileWriteDialog.h"
#include "service/ScanDialog.h"
#include "service/ServiceErrors.h"
#include "service/ServiceLine.h"
#include "service/ServiceProgress.h"

namespace orlenta {
namespace {

const QString kProfileFilter = QStringLiteral("Конфигурация прибора (*.json);;Все файлы (*)");

// The line and the progress box live only as long as this call, also when a cancel throws out of
// ReadAll, so both are gone before the caller opens its next box.
TDeviceInfo ReadDevice(TDeviceLink& link, std::uint16_t address, QWidget* parent) {
  TServiceProgress progress(QStringLiteral("Чтение настроек прибора…"), parent);
  TServiceLine line(link, address);
  return TDeviceSettings(line).ReadAll(progress.Reading());
}

}  // namespace

std::optional<TScanAnswer> FindDevices(TDeviceLink& link, const std::vector<int>& speeds, QWidget* parent) {
  TScanDialog dialog(link, speeds, parent);
  dialog.exec();
  return dialog.Choice();
}

void SaveDeviceProfile(TDeviceLink& link, std::uint16_t address, QWidget* parent) {
  RunService([&] {
    // Braced initialisers run left to right, so the time is taken after the reading ends.
    const TProfile profile{ReadDevice(link, address, parent), QDateTime::currentDateTime()};
    const QString name = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Сохранить конфигурацию прибора"),
        QStringLiteral("profile-%1.json").arg(profile.Settings.Serial.Serial), kProfileFilter);
    if (!name.isEmpty()) SaveProfileFile(name, profile);
  });
}

std::uint16_t WriteDeviceProfile(TDeviceLink& link, std::uint16_t address, const QStringList& level_names,
                                 QWidget* parent) {
  // Stays the caller's address when the entry ends before the dialog has run.
  std::uint16_t now = address;
  RunService([&] {
    const QString name =
        QFileDialog::getOpenFileName(parent, QStringLiteral("Записать конфигурацию в прибор"), {}, kProfileFilter);
    if (name.isEmpty()) return;
    // The whole file is checked before the line is touched.
    TProfile profile = ProfileFromJson(ReadProfileFile(name), name);
    TDeviceInfo device = ReadDevice(link, address, parent);
    RequireFits(profile.Settings, device, name);
    // Profile and device are moved from here, so checks on them must come earlier.
    TProfileWriteDialog dialog(link, address, name, std::move(profile), std::move(device), level_names, parent);
    dialog.exec();
    now = dialog.Address();
  });
  return now;
}

}  // namespace orlenta
