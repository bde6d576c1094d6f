#pragma once
// The settings a profile carries onto a device, as one table: for each its name, how it
// is read from the device and written to it, how two readings of it compare, and its
// value for a front end to show in its own words.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceInfo.h"
#include "device/DeviceSettings.h"

namespace orlenta {

enum class TProfileSetting { Brightness, MinSetpoint, MaxSetpoint, OutputLevel, Text, Param, Address };

// A setting's value as a front end shows it; the kind says which member holds it.
struct TSettingValue {
  enum class TKind {
    Number,  // Number: a plain number (brightness, a setpoint, the address)
    Level,   // Number: the analogue output's code, which each front end names
    Text,    // Text: UTF-8
    Param,   // Param: the parameter's scale, unit and decimal point, or none
  };
  TKind Kind = TKind::Number;
  std::uint32_t Number = 0;
  std::string Text;
  std::optional<TParamSettings> Param;
};

// One row of the table. `param` is the parameter's number for Param and 0 otherwise.
struct TProfileSettingRow {
  TProfileSetting Setting;
  // As orlenta-cli and its profiles name it; a parameter's name goes on with its number.
  const char* Name;
  // The window's label of it; a parameter's goes on with its number.
  const char* Title;
  // Reads the setting into info (ReadAll reads them in the table's order).
  void (*Read)(TDeviceSettings& device, TDeviceInfo& info, std::uint8_t param);
  // Writes the value info holds with the request of the "Параметры" page.
  void (*Write)(TDeviceSettings& device, const TDeviceInfo& info, std::uint8_t param);
  // Equal as the device keeps them: a text up to trailing spaces, a scale in single
  // precision. A parameter one side lacks is never equal.
  bool (*Same)(const TDeviceInfo& a, const TDeviceInfo& b, std::uint8_t param);
  TSettingValue (*Value)(const TDeviceInfo& info, std::uint8_t param);
};

// Every setting, in the order a profile writes them. The address, when it is written at
// all, comes last: the device answers to the new one from then on.
const std::vector<TProfileSettingRow>& ProfileSettingRows();

// One setting of one profile: a row of the table, for a parameter with its number.
struct TProfileField {
  TProfileSetting Setting;
  std::uint8_t Param = 0;  // the parameter's number, for Param

  const TProfileSettingRow& Row() const;
  // "brightness", "min", "max", "output", "text", "param 1", "address".
  std::string Name() const;
  // "Яркость", …, "Параметр 1", "Сетевой адрес".
  QString Title() const;
  bool Same(const TDeviceInfo& a, const TDeviceInfo& b) const { return Row().Same(a, b, Param); }
  void Write(TDeviceSettings& device, const TDeviceInfo& profile) const { Row().Write(device, profile, Param); }
  TSettingValue Value(const TDeviceInfo& info) const { return Row().Value(info, Param); }
};

// The fields of a profile in the order they are written: one per row of the table, one
// per parameter the profile holds, the address only when asked for.
std::vector<TProfileField> ProfileFields(const TDeviceInfo& profile, bool with_address);

// The parameter of that number, or null.
const TParamSettings* FindParam(const TDeviceInfo& info, std::uint8_t number);

// A profile for parameters the device does not have would be cut off half way: throws
// EProfileError naming the file.
void RequireFits(const TDeviceInfo& profile, const TDeviceInfo& device, const QString& file);

}  // namespace orlenta
