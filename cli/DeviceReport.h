#pragma once
// The device's settings as orlenta-cli prints them: lines of text for people, or JSON.

#include <QJsonObject>
#include <string>

#include "device/DeviceInfo.h"

namespace orlenta::cli {

QJsonObject ParamToJson(const TParamSettings& param);
QJsonObject InfoToJson(const TDeviceInfo& info);

// "173.2 В (unit 1, dp 2)": the scale as the page shows it.
std::string ParamToText(const TParamSettings& param);
std::string InfoToText(const TDeviceInfo& info);

// Standard output, with a line end.
void PrintJson(const QJsonObject& object);
void PrintLine(const std::string& text);

}  // namespace orlenta::cli
