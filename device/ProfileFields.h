#pragma once
// The settings a profile carries onto a device, each with how it is compared and how
// it is written. How a value is shown is each front end's own business.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "device/DeviceInfo.h"
#include "device/DeviceSettings.h"

namespace orlenta {

enum class TProfileSetting { Brightness, MinSetpoint, MaxSetpoint, OutputLevel, Text, Param, Address };

struct TProfileField {
  TProfileSetting Setting;
  std::uint8_t Param = 0;  // the parameter's number, for Param

  // As orlenta-cli names it: "brightness", "min", "max", "output", "text", "param 1",
  // "address".
  std::string Name() const;
  // Equal as the device keeps them: a text up to trailing spaces, a scale in single
  // precision. A parameter one side lacks is never equal.
  bool Same(const TDeviceInfo& a, const TDeviceInfo& b) const;
  // Writes the profile's value with the request of the "Параметры" page.
  void Write(TDeviceSettings& device, const TDeviceInfo& profile) const;
};

// In the order they are written. The address, when it is written at all, comes last:
// the device answers to the new one from then on.
std::vector<TProfileField> ProfileFields(const TDeviceInfo& profile, bool with_address);

// The parameter of that number, or null.
const TParamSettings* FindParam(const TDeviceInfo& info, std::uint8_t number);

// A profile for parameters the device does not have would be cut off half way: throws
// EProfileError naming the file.
void RequireFits(const TDeviceInfo& profile, const TDeviceInfo& device, const QString& file);

}  // namespace orlenta
