#pragma once
// The entries of the window's "Сервис" menu, on the window's own device link. Each
// takes the line for its exchanges (the window's boxes and fields stay out of them)
// and tells of what goes wrong in its own boxes; the caller stops traffic first.

#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/Scan.h"
#include "link/DeviceLink.h"

class QWidget;

namespace orlenta {

// "Поиск приборов…": the search dialog, with a tick box for each of these speeds. The
// answer the user chose by a double click, if any; the line is left at its speed.
std::optional<TScanAnswer> FindDevices(TDeviceLink& link, const std::vector<int>& speeds, QWidget* parent);

// "Сохранить конфигурацию прибора…": reads every setting of the meter at the address,
// then asks where to save the profile.
void SaveDeviceProfile(TDeviceLink& link, std::uint16_t address, QWidget* parent);

// "Записать конфигурацию в прибор…": asks for a profile, refuses one that is not right
// before anything is sent, reads the meter at the address and shows both in the write
// dialog. The output levels are named by level_names. Returns the address the meter
// answers to afterwards: the profile's when its address was written.
std::uint16_t WriteDeviceProfile(TDeviceLink& link, std::uint16_t address, const QStringList& level_names,
                                 QWidget* parent);

}  // namespace orlenta
