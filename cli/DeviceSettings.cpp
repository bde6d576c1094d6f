/*
 * Reads and writes the device's settings, one request for each over the session's line. One-byte
 * settings go through ReadByte and WriteByte; the address, serial number, text and parameters have
 * payloads of their own, packed and unpacked here. ReadAll gathers the whole set into a
 * TDeviceInfo. The functions at the end turn command-line words into unit and output-level codes,
 * and level codes back into words.
 */
#include "cli/DeviceSettings.h"

#include <algorithm>

#include "cli/ExitStatus.h"
#include "cli/LineSession.h"
#include "config/UnitEntries.h"
#include "link/convert.h"
#include "link/cp1251.h"
#include "link/frame.h"
#include "link/reply.h"

namespace orlenta::cli {
namespace {

constexpr const char* kOutputLevels[] = {"nominal", "double"};

}  // namespace

// A count of 0 reads no parameters, 2 reads two and 5 reads three.
int ParamsToRead(const TSerialInfo& serial) { return std::min<int>(serial.ParamCount, 3); }

std::uint8_t TDeviceSettings::ReadByte(std::uint8_t command) {
  return ReplyByte(line_.Exchange(static_cast<TCmd>(command)).data());
}

void TDeviceSettings::WriteByte(std::uint8_t command, std::uint8_t value) {
  line_.Exchange(static_cast<TCmd>(command), {value});
}

std::uint16_t TDeviceSettings::ReadAddress() { return ReplyAddress(line_.Exchange(orlenta::ReadAddress).data()); }

TSerialInfo TDeviceSettings::ReadSerial() {
  const TSerialReply reply = ReplySerial(line_.Exchange(orlenta::ReadSerial).data());
  // The reply carries the year as an offset: 24 becomes 2024.
  return {reply.Serial, 2000 + reply.YearLess2000, reply.ParamCount};
}

std::uint8_t TDeviceSettings::ReadBrightness() { return ReadByte(orlenta::ReadBrightness); }
std::uint8_t TDeviceSettings::ReadMinSetpoint() { return ReadByte(orlenta::ReadMinSetpoint); }
std::uint8_t TDeviceSettings::ReadMaxSetpoint() { return ReadByte(orlenta::ReadMaxSetpoint); }
std::uint8_t TDeviceSettings::ReadOutputLevel() { return ReadByte(orlenta::ReadOutputLevel); }

std::string TDeviceSettings::ReadText() {
  // When there is no zero byte, find gives npos and substr keeps the whole text.
  const std::string bytes = ReplyInfoBytes(line_.Exchange(orlenta::ReadInfoText).data());
  // The text ends at the first zero byte, as the page shows it.
  return Cp1251ToUtf8(bytes.substr(0, bytes.find('\0')));
}

TParamSettings TDeviceSettings::ReadParam(std::uint8_t number) {
  const TParamInfoReply reply = ReplyParamInfo(line_.Exchange(orlenta::ReadParamInfo, {number}).data());
  return {number, reply.Scale, reply.Unit, reply.Dp};
}

// The serial reply has to come before the loop, which takes its parameter count from it. An
// exchange that throws leaves the caller with no TDeviceInfo at all, not a half-filled one.
TDeviceInfo TDeviceSettings::ReadAll() {
  TDeviceInfo info;
  info.Address = ReadAddress();
  info.Serial = ReadSerial();
  info.Brightness = ReadBrightness();
  info.MinSetpoint = ReadMinSetpoint();
  info.MaxSetpoint = ReadMaxSetpoint();
  info.OutputLevel = ReadOutputLevel();
  info.Text = ReadText();
  for (int n = 1; n <= ParamsToRead(info.Serial); ++n) info.Params.push_back(ReadParam(static_cast<std::uint8_t>(n)));
  return info;
}

// Changes the address in the device only. The session goes on using the old one until its
// SetAddress is called, as RunLoad does after writing.
void TDeviceSettings::WriteAddress(std::uint16_t address) {
  TBytes payload(2);
  PutAddress(payload.data(), address);
  line_.Exchange(orlenta::WriteAddress, payload);
}

void TDeviceSettings::WriteBrightness(std::uint8_t step) { WriteByte(orlenta::WriteBrightness, step); }
void TDeviceSettings::WriteMinSetpoint(std::uint8_t percent) { WriteByte(orlenta::WriteMinSetpoint, percent); }
void TDeviceSettings::WriteMaxSetpoint(std::uint8_t percent) { WriteByte(orlenta::WriteMaxSetpoint, percent); }
void TDeviceSettings::WriteOutputLevel(std::uint8_t level) { WriteByte(orlenta::WriteOutputLevel, level); }

std::string TDeviceSettings::WriteText(const std::string& utf8) {
  std::string bytes = Utf8ToCp1251(utf8).Bytes;
  // Sized after the conversion, so that the length counts code page bytes: a Cyrillic letter takes
  // two bytes in UTF-8 but one here.
  bytes.resize(kInfoTextLen, ' ');
  line_.Exchange(orlenta::WriteInfoText, TBytes(bytes.begin(), bytes.end()));
  // Decoded from the bytes sent, so the result shows the padding, the cut and any replaced
  // characters.
  return Cp1251ToUtf8(bytes);
}

void TDeviceSettings::WriteParam(std::uint8_t number, const TScaleWire& scale, std::uint8_t unit) {
  // Written out whole: built by inserting into a one-byte vector, GCC 12 warns of an
  // out-of-bounds copy that cannot happen.
  const TBytes payload{number, scale.Bytes[0], scale.Bytes[1], scale.Bytes[2], scale.Bytes[3], unit, scale.Dp};
  line_.Exchange(orlenta::WriteParamInfo, payload);
}

// Names are tried first, then a number. Text that is no number and a number outside the list end
// in the same usage error.
std::uint8_t ParseUnit(const std::string& text) {
  if (const auto code = UnitCodeByName(text)) return *code;
  try {
    const std::int32_t code = StrToInt(text);
    // The range is checked before the cast to a byte, which would turn 257 into 1.
    if (code >= 1 && code <= static_cast<std::int32_t>(kUnitEntries.size())) return static_cast<std::uint8_t>(code);
  } catch (const EConvertError&) {
  }
  // The page's words for a unit that is not in its list.
  UsageError("Неверно задана единица измерения: '" + text + "'");
}

std::uint8_t ParseOutputLevel(const std::string& text) {
  // The position in the table is the level's code: "nominal" is 0 and "double" is 1. The words
  // must match exactly.
  for (std::uint8_t level = 0; level < std::size(kOutputLevels); ++level)
    if (text == kOutputLevels[level]) return level;
  UsageError("'" + text + "' is not an output level: nominal or double");
}

std::string OutputLevelName(std::uint8_t level) {
  // A level outside the table is shown as its number, so 7 reads "7".
  return level < std::size(kOutputLevels) ? kOutputLevels[level] : std::to_string(level);
}

}  // namespace orlenta::cli
