#pragma once
// A configuration profile: every setting of one meter in a versioned JSON file, with
// the serial number of the meter it was read from and when, to be written to the next.
// The window and orlenta-cli read and write the same files.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <stdexcept>
#include <string>

#include "device/DeviceInfo.h"

namespace orlenta {

inline constexpr const char* kProfileFormat = "orlenta-profile";
inline constexpr int kProfileVersion = 1;

struct TProfile {
  TDeviceInfo Settings;  // the address and the serial-number facts included
  QDateTime ReadAt;
};

// A profile that cannot be used: not one at all, or a field that is wrong. The message
// names the file and the field.
class EProfileError : public std::runtime_error {
 public:
  EProfileError(const std::string& message, QString field = {})
      : std::runtime_error(message), field_(std::move(field)) {}
  // "max", "parameters[1].scale"; empty when the file as a whole is wrong.
  const QString& Field() const { return field_; }

 private:
  QString field_;
};

QByteArray ProfileToJson(const TProfile& profile);

// Every field is checked before anything is used: a file that is not a profile, of
// another version, or with a field missing, of the wrong type or out of range throws
// EProfileError. A pure function of the bytes; the name only goes into the message.
TProfile ProfileFromJson(const QByteArray& json, const QString& file_name);

}  // namespace orlenta
