// info, get and set: the device's settings one by one or all at once.
#include <QJsonObject>
#include <functional>
#include <map>

#include "cli/Commands.h"
#include "cli/DeviceReport.h"
#include "cli/ExitStatus.h"
#include "cli/SettingWords.h"
#include "protocol/scale_wire.h"
#include "device/DeviceSettings.h"
#include "protocol/convert.h"

namespace orlenta::cli {
namespace {

// The index must be within the arguments, so callers run RequireArgs first.
std::string Arg(const TCommandLine& cl, qsizetype i) { return cl.Args.at(i).toStdString(); }

// Keeps the low eight bits, as the window's page does: 300 goes out as 44. Text that is no number
// raises EConvertError, which main reports as a usage error.
std::uint8_t LowByte(const std::string& text) { return static_cast<std::uint8_t>(StrToInt(text) & 0xFF); }

// A setting shown as one value: its JSON value and its text.
void Show(const TCommandLine& cl, const char* name, const QJsonValue& value, const std::string& text) {
  if (cl.Json)
    PrintJson({{name, value}});
  else
    PrintLine(text);
}

void ShowNumber(const TCommandLine& cl, const char* name, int value) {
  Show(cl, name, value, std::to_string(value));
}

}  // namespace

// Both bounds are inclusive; equal bounds ask for an exact count.
void RequireArgs(const TCommandLine& cl, qsizetype min, qsizetype max, const char* usage) {
  if (cl.Args.size() < min || cl.Args.size() > max) UsageError(std::string("usage: orlenta-cli [options] ") + usage);
}

void RunInfo(TLineSession& line, const TCommandLine& cl) {
  RequireArgs(cl, 0, 0, "info");
  const TDeviceInfo info = TDeviceSettings(line).ReadAll();
  if (cl.Json)
    PrintJson(InfoToJson(info));
  else
    PrintLine(InfoToText(info));
}

void RunGet(TLineSession& line, const TCommandLine& cl) {
  const char* usage = "get address|serial|brightness|min|max|output|text|param N";
  // A loose check that makes the first argument readable. The exact count depends on the setting
  // and is checked again below.
  RequireArgs(cl, 1, 2, usage);
  const std::string setting = Arg(cl, 0);
  // Handled apart from the table because it alone takes a second argument, the parameter's number.
  if (setting == "param") {
    RequireArgs(cl, 2, 2, usage);
    const TParamSettings param = TDeviceSettings(line).ReadParam(LowByte(Arg(cl, 1)));
    if (cl.Json)
      PrintJson(ParamToJson(param));
    else
      PrintLine(ParamToText(param));
    return;
  }
  RequireArgs(cl, 1, 1, usage);
  TDeviceSettings device(line);
  // Building the table runs none of the getters. They hold device and cl by reference, so they may
  // be called only within this function.
  const std::map<std::string, std::function<void()>> getters = {
      {"address", [&] { ShowNumber(cl, "address", device.ReadAddress()); }},
      {"serial",
       [&] {
         // One read gives all three values, so they are printed together rather than through Show.
         // The text form is serial, year and parameter count, separated by spaces.
         const TSerialInfo s = device.ReadSerial();
         if (cl.Json)
           PrintJson({{"serial", s.Serial}, {"year", s.Year}, {"params", s.ParamCount}});
         else
           PrintLine(std::to_string(s.Serial) + " " + std::to_string(s.Year) + " " + std::to_string(s.ParamCount));
       }},
      {"brightness", [&] { ShowNumber(cl, "brightness", device.ReadBrightness()); }},
      {"min", [&] { ShowNumber(cl, "min", device.ReadMinSetpoint()); }},
      {"max", [&] { ShowNumber(cl, "max", device.ReadMaxSetpoint()); }},
      {"output",
       [&] {
         const std::string level = OutputLevelName(device.ReadOutputLevel());
         Show(cl, "output", QString::fromStdString(level), level);
       }},
      {"text",
       [&] {
         const std::string text = device.ReadText();
         Show(cl, "text", QString::fromStdString(text), text);
       }},
  };
  const auto getter = getters.find(setting);
  // An unknown name stops here, before any getter has run.
  if (getter == getters.end()) UsageError("'" + setting + "' is not a setting; " + usage);
  getter->second();
}

void RunSet(TLineSession& line, const TCommandLine& cl) {
  const char* usage =
      "set address A | brightness 0..2 | min N | max N | output nominal|double | text TEXT | param N SCALE UNIT";
  // Lets through the shortest form, a name and a value, and the longest, param with its three
  // values. Three arguments pass here but fail the exact check of either branch.
  RequireArgs(cl, 2, 4, usage);
  const std::string setting = Arg(cl, 0);
  TDeviceSettings device(line);
  // Every value is read and checked before anything is sent.
  if (setting == "param") {
    RequireArgs(cl, 4, 4, usage);
    // The unit is parsed first, then the scale, then the parameter's number, so of several wrong
    // values the unit's error is the one told. The number is converted as an argument of
    // WriteParam, still ahead of the call itself.
    const std::uint8_t unit = ParseUnit(Arg(cl, 3));
    const TScaleWire scale = ScaleToWire(Arg(cl, 2));
    device.WriteParam(LowByte(Arg(cl, 1)), scale, unit);
    return;
  }
  RequireArgs(cl, 2, 2, usage);
  const std::string value = Arg(cl, 1);
  if (setting == "address") {
    // An address has two bytes, so the low sixteen bits are kept: 65537 becomes 1.
    device.WriteAddress(static_cast<std::uint16_t>(StrToInt(value) & 0xFFFF));
  } else if (setting == "brightness") {
    const std::int32_t step = StrToInt(value);
    // Checked before the cast, since 256 cut to a byte would become 0 and pass for a valid step.
    if (step < 0 || step > 2) UsageError("brightness: a step 0, 1 or 2 is needed, not " + value);
    device.WriteBrightness(static_cast<std::uint8_t>(step));
  } else if (setting == "min") {
    device.WriteMinSetpoint(LowByte(value));
  } else if (setting == "max") {
    device.WriteMaxSetpoint(LowByte(value));
  } else if (setting == "output") {
    device.WriteOutputLevel(ParseOutputLevel(value));
  } else if (setting == "text") {
    device.WriteText(value);
  } else {
    // The name is checked last, so an unknown setting with a wrong number of arguments gets the
    // plain usage message instead.
    UsageError("'" + setting + "' is not a setting; " + usage);
  }
}

}  // namespace orlenta::cli
