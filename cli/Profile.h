#pragma once
// A configuration profile: every setting of one meter in a versioned JSON file, with
// the serial number of the meter it was read from and when, to be written to the next.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "cli/DeviceSettings.h"

namespace orlenta::cli {

inline constexpr const char* kProfileFormat = "orlenta-profile";
inline constexpr int kProfileVersion = 1;

struct TProfile {
  TDeviceInfo Settings;  // the address and the serial-number facts included
  QDateTime ReadAt;
};

QByteArray ProfileToJson(const TProfile& profile);

// Every field is checked before anything is used: a file that is not a profile, of
// another version, or with a field missing, of the wrong type or out of range throws
// a usage error that names the file and the field.
TProfile ProfileFromJson(const QByteArray& json, const QString& file_name);

}  // namespace orlenta::cli
