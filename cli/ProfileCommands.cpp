// save and load: a meter's configuration into a profile, and a profile into a meter.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <functional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/DeviceReport.h"
#include "cli/ExitStatus.h"
#include "cli/Profile.h"
#include "config/ScaleFormat.h"
#include "link/float.h"

namespace orlenta::cli {
namespace {

// No profile comes near this; anything larger is not one.
constexpr qint64 kMaxProfileBytes = 1 << 20;

QByteArray ReadProfileFile(const QString& name) {
  const QFileInfo info(name);
  if (!info.exists()) UsageError("Cannot open file " + name.toStdString() + ": it does not exist");
  if (!info.isFile()) UsageError("Cannot open file " + name.toStdString() + ": not a regular file");
  if (info.size() > kMaxProfileBytes) UsageError("profile " + name.toStdString() + ": too large to be a profile");
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) UsageError("Cannot open file " + name.toStdString());
  return file.read(kMaxProfileBytes + 1);
}

std::string RightTrimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool SameScale(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

std::string ParamText(const TParamSettings& p) {
  return FormatScale(p.Scale, p.Dp) + " unit " + std::to_string(p.Unit) + " dp " + std::to_string(p.Dp);
}

// One setting a profile writes: how it reads on the device and in the profile, and how
// it is written.
struct TField {
  std::string Name;
  std::function<std::string(const TDeviceInfo&)> Show;
  std::function<bool(const TDeviceInfo&, const TDeviceInfo&)> Same;
  std::function<void(TDeviceSettings&, const TDeviceInfo&)> Write;
};

std::vector<TField> Fields(const TDeviceInfo& profile, bool with_address) {
  auto byte_field = [](const char* name, std::uint8_t TDeviceInfo::*member,
                       void (TDeviceSettings::*write)(std::uint8_t)) {
    return TField{name, [member](const TDeviceInfo& s) { return std::to_string(s.*member); },
                  [member](const TDeviceInfo& a, const TDeviceInfo& b) { return a.*member == b.*member; },
                  [member, write](TDeviceSettings& d, const TDeviceInfo& s) { (d.*write)(s.*member); }};
  };
  std::vector<TField> fields = {
      byte_field("brightness", &TDeviceInfo::Brightness, &TDeviceSettings::WriteBrightness),
      byte_field("min", &TDeviceInfo::MinSetpoint, &TDeviceSettings::WriteMinSetpoint),
      byte_field("max", &TDeviceInfo::MaxSetpoint, &TDeviceSettings::WriteMaxSetpoint),
      TField{"output", [](const TDeviceInfo& s) { return OutputLevelName(s.OutputLevel); },
             [](const TDeviceInfo& a, const TDeviceInfo& b) { return a.OutputLevel == b.OutputLevel; },
             [](TDeviceSettings& d, const TDeviceInfo& s) { d.WriteOutputLevel(s.OutputLevel); }},
      TField{"text", [](const TDeviceInfo& s) { return "\"" + s.Text + "\""; },
             [](const TDeviceInfo& a, const TDeviceInfo& b) { return RightTrimmed(a.Text) == RightTrimmed(b.Text); },
             [](TDeviceSettings& d, const TDeviceInfo& s) { d.WriteText(s.Text); }},
  };
  for (std::size_t i = 0; i < profile.Params.size(); ++i) {
    const std::uint8_t number = profile.Params[i].Number;
    auto find = [number](const TDeviceInfo& s) -> const TParamSettings* {
      for (const TParamSettings& p : s.Params)
        if (p.Number == number) return &p;
      return nullptr;
    };
    fields.push_back(TField{
        "param " + std::to_string(number),
        [find](const TDeviceInfo& s) { return find(s) ? ParamText(*find(s)) : std::string("-"); },
        [find](const TDeviceInfo& a, const TDeviceInfo& b) {
          const TParamSettings* pa = find(a);
          const TParamSettings* pb = find(b);
          return pa && pb && SameScale(pa->Scale, pb->Scale) && pa->Unit == pb->Unit && pa->Dp == pb->Dp;
        },
        [find](TDeviceSettings& d, const TDeviceInfo& s) {
          const TParamSettings& p = *find(s);
          TScaleWire wire{};
          FloatToBytes(wire.Bytes.data(), static_cast<float>(p.Scale));
          wire.Dp = p.Dp;
          d.WriteParam(p.Number, wire, p.Unit);
        }});
  }
  if (with_address)
    fields.push_back(TField{"address", [](const TDeviceInfo& s) { return std::to_string(s.Address); },
                            [](const TDeviceInfo& a, const TDeviceInfo& b) { return a.Address == b.Address; },
                            [](TDeviceSettings& d, const TDeviceInfo& s) { d.WriteAddress(s.Address); }});
  return fields;
}

// A profile for parameters the device does not have would be cut off half way.
void RequireFits(const TDeviceInfo& profile, const TDeviceInfo& device, const QString& file) {
  for (const TParamSettings& p : profile.Params)
    if (p.Number > device.Serial.ParamCount)
      UsageError(QStringLiteral("profile %1: sets parameter %2, the device has %3")
                     .arg(file)
                     .arg(p.Number)
                     .arg(device.Serial.ParamCount)
                     .toStdString());
}

}  // namespace

void RunSave(TLineSession& line, const TCommandLine& cl) {
  RequireArgs(cl, 1, 1, "save FILE");
  const QString name = cl.Args[0];
  const TProfile profile{TDeviceSettings(line).ReadAll(), QDateTime::currentDateTime()};
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) UsageError("Cannot create file " + name.toStdString());
  file.write(ProfileToJson(profile));
  if (!file.commit()) UsageError("Cannot create file " + name.toStdString());
  PrintLine("saved the settings of serial number " + std::to_string(profile.Settings.Serial.Serial) + " to " +
            name.toStdString());
}

void RunLoad(TLineSession& line, const TCommandLine& cl) {
  RequireArgs(cl, 1, 1, "load FILE [--dry-run] [--with-address]");
  const QString name = cl.Args[0];
  const TProfile profile = ProfileFromJson(ReadProfileFile(name), name);
  TDeviceSettings device(line);
  const TDeviceInfo before = device.ReadAll();
  RequireFits(profile.Settings, before, name);
  const std::vector<TField> fields = Fields(profile.Settings, cl.WithAddress);

  int changes = 0;
  for (const TField& f : fields) {
    if (f.Same(before, profile.Settings)) continue;
    PrintLine(f.Name + ": " + f.Show(before) + " -> " + f.Show(profile.Settings));
    ++changes;
  }
  if (changes == 0) PrintLine("the device already holds the profile's settings");
  if (cl.DryRun) return;

  for (const TField& f : fields) f.Write(device, profile.Settings);
  // A new address is written last; the device answers to it from then on.
  if (cl.WithAddress) line.SetAddress(profile.Settings.Address);
  const TDeviceInfo after = device.ReadAll();
  std::string not_taken;
  for (const TField& f : fields)
    if (!f.Same(after, profile.Settings))
      not_taken += "\n  " + f.Name + ": wrote " + f.Show(profile.Settings) + ", reads " + f.Show(after);
  if (!not_taken.empty()) throw ECliError(TExit::DeviceFault, "settings that did not take:" + not_taken);
}

}  // namespace orlenta::cli
