#include "device/ProfileFields.h"

#include "device/Profile.h"
#include "protocol/float.h"

namespace orlenta {
namespace {

std::string RightTrimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool SameScale(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

}  // namespace

const TParamSettings* FindParam(const TDeviceInfo& info, std::uint8_t number) {
  for (const TParamSettings& p : info.Params)
    if (p.Number == number) return &p;
  return nullptr;
}

std::string TProfileField::Name() const {
  switch (Setting) {
    case TProfileSetting::Brightness:
      return "brightness";
    case TProfileSetting::MinSetpoint:
      return "min";
    case TProfileSetting::MaxSetpoint:
      return "max";
    case TProfileSetting::OutputLevel:
      return "output";
    case TProfileSetting::Text:
      return "text";
    case TProfileSetting::Param:
      return "param " + std::to_string(Param);
    case TProfileSetting::Address:
      return "address";
  }
  return {};
}

bool TProfileField::Same(const TDeviceInfo& a, const TDeviceInfo& b) const {
  switch (Setting) {
    case TProfileSetting::Brightness:
      return a.Brightness == b.Brightness;
    case TProfileSetting::MinSetpoint:
      return a.MinSetpoint == b.MinSetpoint;
    case TProfileSetting::MaxSetpoint:
      return a.MaxSetpoint == b.MaxSetpoint;
    case TProfileSetting::OutputLevel:
      return a.OutputLevel == b.OutputLevel;
    case TProfileSetting::Text:
      return RightTrimmed(a.Text) == RightTrimmed(b.Text);
    case TProfileSetting::Param: {
      const TParamSettings* pa = FindParam(a, Param);
      const TParamSettings* pb = FindParam(b, Param);
      return pa && pb && SameScale(pa->Scale, pb->Scale) && pa->Unit == pb->Unit && pa->Dp == pb->Dp;
    }
    case TProfileSetting::Address:
      return a.Address == b.Address;
  }
  return false;
}

void TProfileField::Write(TDeviceSettings& device, const TDeviceInfo& profile) const {
  switch (Setting) {
    case TProfileSetting::Brightness:
      return device.WriteBrightness(profile.Brightness);
    case TProfileSetting::MinSetpoint:
      return device.WriteMinSetpoint(profile.MinSetpoint);
    case TProfileSetting::MaxSetpoint:
      return device.WriteMaxSetpoint(profile.MaxSetpoint);
    case TProfileSetting::OutputLevel:
      return device.WriteOutputLevel(profile.OutputLevel);
    case TProfileSetting::Text:
      device.WriteText(profile.Text);
      return;
    case TProfileSetting::Param: {
      const TParamSettings* p = FindParam(profile, Param);
      if (!p) return;
      TScaleWire wire{};
      FloatToBytes(wire.Bytes.data(), static_cast<float>(p->Scale));
      wire.Dp = p->Dp;
      return device.WriteParam(p->Number, wire, p->Unit);
    }
    case TProfileSetting::Address:
      return device.WriteAddress(profile.Address);
  }
}

std::vector<TProfileField> ProfileFields(const TDeviceInfo& profile, bool with_address) {
  std::vector<TProfileField> fields = {{TProfileSetting::Brightness},
                                       {TProfileSetting::MinSetpoint},
                                       {TProfileSetting::MaxSetpoint},
                                       {TProfileSetting::OutputLevel},
                                       {TProfileSetting::Text}};
  for (const TParamSettings& p : profile.Params) fields.push_back({TProfileSetting::Param, p.Number});
  if (with_address) fields.push_back({TProfileSetting::Address});
  return fields;
}

void RequireFits(const TDeviceInfo& profile, const TDeviceInfo& device, const QString& file) {
  for (const TParamSettings& p : profile.Params)
    if (p.Number > device.Serial.ParamCount)
      throw EProfileError(QStringLiteral("profile %1: sets parameter %2, the device has %3")
                              .arg(file)
                              .arg(p.Number)
                              .arg(device.Serial.ParamCount)
                              .toStdString(),
                          QStringLiteral("parameters"));
}

}  // namespace orlenta
