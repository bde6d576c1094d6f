/*
 * Turns the device's settings into what a user reads: a JSON object or aligned lines of text.
 * InfoToJson and InfoToText take a filled TDeviceInfo and hand each of its parameters to
 * ParamToJson or ParamToText, which share UnitName. Nothing here talks to the device. PrintJson
 * and PrintLine put a finished result on standard output and add its line end.
 */
#include "cli/DeviceReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

#include "cli/SettingWords.h"
#include "protocol/scale_format.h"
#include "protocol/units.h"

namespace orlenta::cli {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// Unit codes count from 1 and the table from 0, so code 1 is entry 0. Code 0 or one past the table
// gives an empty name instead of reading outside it.
std::string UnitName(std::uint8_t unit) {
  return unit >= 1 && unit <= kUnitEntries.size() ? kUnitEntries[unit - 1] : "";
}

}  // namespace

QJsonObject ParamToJson(const TParamSettings& param) {
  return {{"number", param.Number},
          {"scale", Utf8(FormatScale(param.Scale, param.Dp))},
          {"unit", param.Unit},
          {"unit_name", Utf8(UnitName(param.Unit))},
          {"dp", param.Dp}};
}

QJsonObject InfoToJson(const TDeviceInfo& info) {
  QJsonArray params;
  for (const TParamSettings& p : info.Params) params.append(ParamToJson(p));
  // "params" is the count the device reports, "parameters" the entries actually read. ReadAll
  // stops at three, so a reported count of 5 comes with three entries.
  return {{"address", info.Address},
          {"serial", info.Serial.Serial},
          {"year", info.Serial.Year},
          {"params", info.Serial.ParamCount},
          {"brightness", info.Brightness},
          {"min", info.MinSetpoint},
          {"max", info.MaxSetpoint},
          {"output", Utf8(OutputLevelName(info.OutputLevel))},
          {"text", Utf8(info.Text)},
          {"parameters", params}};
}

std::string ParamToText(const TParamSettings& param) {
  const std::string unit = UnitName(param.Unit);
  // Without a known name the unit's blank goes too: code 0 gives "173.2 (unit 0, dp 2)".
  return FormatScale(param.Scale, param.Dp) + (unit.empty() ? "" : " " + unit) + " (unit " +
         std::to_string(param.Unit) + ", dp " + std::to_string(param.Dp) + ")";
}

std::string InfoToText(const TDeviceInfo& info) {
  std::string out = "address     " + std::to_string(info.Address) + "\n" +
                    "serial      " + std::to_string(info.Serial.Serial) + "\n" +
                    "year        " + std::to_string(info.Serial.Year) + "\n" +
                    "parameters  " + std::to_string(info.Serial.ParamCount) + "\n" +
                    "brightness  " + std::to_string(info.Brightness) + "\n" +
                    "min         " + std::to_string(info.MinSetpoint) + " %\n" +
                    "max         " + std::to_string(info.MaxSetpoint) + " %\n" +
                    "output      " + OutputLevelName(info.OutputLevel) + "\n" +
                    "text        " + info.Text;
  // The line break goes before each parameter, so the text ends without one and PrintLine adds the
  // last.
  for (const TParamSettings& p : info.Params) out += "\nparam " + std::to_string(p.Number) + "     " + ParamToText(p);
  return out;
}

void PrintJson(const QJsonObject& object) {
  // The compact form has no line breaks, so each object takes exactly one line of output.
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputs("\n", stdout);
}

void PrintLine(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputs("\n", stdout);
}

}  // namespace orlenta::cli
