// save and load: a meter's configuration into a profile, and a profile into a meter.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/DeviceReport.h"
#include "cli/ExitStatus.h"
#include "cli/SettingWords.h"
#include "protocol/scale_format.h"
#include "device/ProfileFields.h"
#include "device/ProfileFile.h"

namespace orlenta::cli {
namespace {

std::string ParamText(const TParamSettings& p) {
  return FormatScale(p.Scale, p.Dp) + " unit " + std::to_string(p.Unit) + " dp " + std::to_string(p.Dp);
}

// A setting as load tells it, before and after.
std::string Show(const TProfileField& f, const TDeviceInfo& s) {
  const TSettingValue value = f.Value(s);
  switch (value.Kind) {
    case TSettingValue::TKind::Number:
      return std::to_string(value.Number);
    case TSettingValue::TKind::Level:
      return OutputLevelName(static_cast<std::uint8_t>(value.Number));
    case TSettingValue::TKind::Text:
      return "\"" + value.Text + "\"";
    case TSettingValue::TKind::Param:
      // A parameter that the settings do not hold shows as "-".
      return value.Param ? ParamText(*value.Param) : std::string("-");
  }
  return {};
}

}  // namespace

void RunSave(TLineSession& line, const TCommandLine& cl) {
  RequireArgs(cl, 1, 1, "save FILE");
  const QString name = cl.Args[0];
  // The device is read in full before the file is touched, so a failed exchange leaves an existing
  // file as it was.
  const TProfile profile{TDeviceSettings(line).ReadAll(), QDateTime::currentDateTime()};
  SaveProfileFile(name, profile);
  PrintLine("saved the settings of serial number " + std::to_string(profile.Settings.Serial.Serial) + " to " +
            name.toStdString());
}

void RunLoad(TLineSession& line, const TCommandLine& cl) {
  RequireArgs(cl, 1, 1, "load FILE [--dry-run] [--with-address]");
  const QString name = cl.Args[0];
  // The profile is read and checked before the first exchange, so a bad file ends the command
  // without a request to the device.
  const TProfile profile = ProfileFromJson(ReadProfileFile(name), name);
  TDeviceSettings device(line);
  // These settings serve both the check that the profile fits and the list of differences, and
  // both come ahead of the first write.
  const TDeviceInfo before = device.ReadAll();
  RequireFits(profile.Settings, before, name);
  const std::vector<TProfileField> fields = ProfileFields(profile.Settings, cl.WithAddress);

  int changes = 0;
  for (const TProfileField& f : fields) {
    // Skipping an equal field only shortens the report; the write loop below does not look at this
    // comparison.
    if (f.Same(before, profile.Settings)) continue;
    PrintLine(f.Name() + ": " + Show(f, before) + " -> " + Show(f, profile.Settings));
    ++changes;
  }
  if (changes == 0) PrintLine("the device already holds the profile's settings");
  // A dry run ends here, having only read from the device.
  if (cl.DryRun) return;

  // Writes every field in the list, those already equal included.
  for (const TProfileField& f : fields) f.Write(device, profile.Settings);
  // A new address is written last; the device answers to it from then on.
  if (cl.WithAddress) line.SetAddress(profile.Settings.Address);
  // Read back after the session's address is switched, since these requests go to that address.
  const TDeviceInfo after = device.ReadAll();
  // Gathers every mismatch before failing, so that one run names all the settings that did not
  // take.
  std::string not_taken;
  for (const TProfileField& f : fields)
    if (!f.Same(after, profile.Settings))
      not_taken += "\n  " + f.Name() + ": wrote " + Show(f, profile.Settings) + ", reads " + Show(f, after);
  if (!not_taken.empty()) throw ECliError(TExit::DeviceFault, "settings that did not take:" + not_taken);
}

}  // namespace orlenta::cli
