/*
 * Turns each setting into one exchange on the line: a read decodes the reply frame, a write sends
 * a payload and drops the reply. Exchange throws unless the reply was accepted, so decoding is
 * reached only with an accepted frame, and a failed exchange leaves ReadAll without a partial
 * result. ReadAll takes the address and serial number first, then goes through the profile table,
 * handing each row's reader this object and the one TDeviceInfo to fill.
 */
#include "device/DeviceSettings.h"

#include "device/ProfileFields.h"
#include "protocol/cp1251.h"
#include "protocol/frame.h"
#include "protocol/payload.h"
#include "protocol/reply.h"

namespace orlenta {
namespace {

// Address, serial number, brightness, the two setpoints, output level and text.
constexpr int kFixedReads = 7;

}  // namespace

// Must agree with the steps ReadAll takes, or its progress ends off the total: two parameters give
// 7 + 2 = 9, five give 7 + 3 = 10.
int ReadAllExchanges(const TSerialInfo& serial) { return kFixedReads + ParamsToRead(serial); }

std::uint8_t TDeviceSettings::ReadByte(std::uint8_t command) {
  return ReplyByte(line_.Exchange(static_cast<TCmd>(command)).data());
}

void TDeviceSettings::WriteByte(std::uint8_t command, std::uint8_t value) {
  line_.Exchange(static_cast<TCmd>(command), {value});
}

// The command needs its namespace here, since the bare name inside the class means the method
// itself.
std::uint16_t TDeviceSettings::ReadAddress() { return ReplyAddress(line_.Exchange(orlenta::ReadAddress).data()); }

TSerialInfo TDeviceSettings::ReadSerial() {
  const TSerialReply reply = ReplySerial(line_.Exchange(orlenta::ReadSerial).data());
  return {reply.Serial, 2000 + reply.YearLess2000, reply.ParamCount};
}

std::uint8_t TDeviceSettings::ReadBrightness() { return ReadByte(orlenta::ReadBrightness); }
std::uint8_t TDeviceSettings::ReadMinSetpoint() { return ReadByte(orlenta::ReadMinSetpoint); }
std::uint8_t TDeviceSettings::ReadMaxSetpoint() { return ReadByte(orlenta::ReadMaxSetpoint); }
std::uint8_t TDeviceSettings::ReadOutputLevel() { return ReadByte(orlenta::ReadOutputLevel); }

std::string TDeviceSettings::ReadText() {
  const TBytes reply = line_.Exchange(orlenta::ReadInfoText);
  return Cp1251ToUtf8(InfoTextOf(reply.data() + kDataStart, kInfoTextLen));
}

TParamSettings TDeviceSettings::ReadParam(std::uint8_t number) {
  const TParamInfoReply reply = ReplyParamInfo(line_.Exchange(orlenta::ReadParamInfo, {number}).data());
  return {number, reply.Scale, reply.Unit, reply.Dp};
}

TDeviceInfo TDeviceSettings::ReadAll(const TProgress& progress) {
  TDeviceInfo info;
  // Until the serial number has come, the most a device can have.
  int total = ReadAllExchanges({0, 0, 3});
  int done = 0;
  auto step = [&] {
    if (progress) progress(++done, total);
  };
  info.Address = ReadAddress();
  step();
  info.Serial = ReadSerial();
  // Corrected before the step is told, so a meter with two parameters reports 1 of 10, then 2 of
  // 9.
  total = ReadAllExchanges(info.Serial);
  step();
  // Then every setting a profile carries, in the table's order; the address has come.
  for (const TProfileSettingRow& row : ProfileSettingRows()) {
    if (row.Setting == TProfileSetting::Address) continue;
    const int params = row.Setting == TProfileSetting::Param ? ParamsToRead(info.Serial) : 1;
    // Parameters are numbered from 1 and other rows are passed 0; a meter reporting no parameters
    // skips the parameter row.
    for (int n = 1; n <= params; ++n) {
      row.Read(*this, info, row.Setting == TProfileSetting::Param ? static_cast<std::uint8_t>(n) : 0);
      step();
    }
  }
  return info;
}

void TDeviceSettings::WriteAddress(std::uint16_t address) {
  line_.Exchange(orlenta::WriteAddress, AddressPayload(address));
}

void TDeviceSettings::WriteBrightness(std::uint8_t step) { WriteByte(orlenta::WriteBrightness, step); }
void TDeviceSettings::WriteMinSetpoint(std::uint8_t percent) { WriteByte(orlenta::WriteMinSetpoint, percent); }
void TDeviceSettings::WriteMaxSetpoint(std::uint8_t percent) { WriteByte(orlenta::WriteMaxSetpoint, percent); }
void TDeviceSettings::WriteOutputLevel(std::uint8_t level) { WriteByte(orlenta::WriteOutputLevel, level); }

std::string TDeviceSettings::WriteText(const std::string& utf8) {
  // The returned text is decoded from these bytes, so it shows what padding, cutting and
  // replacement did.
  const std::string bytes = InfoTextPayload(Utf8ToCp1251(utf8).Bytes);
  line_.Exchange(orlenta::WriteInfoText, TBytes(bytes.begin(), bytes.end()));
  return Cp1251ToUtf8(bytes);
}

void TDeviceSettings::WriteParam(std::uint8_t number, const TScaleWire& scale, std::uint8_t unit) {
  line_.Exchange(orlenta::WriteParamInfo, ParamInfoPayload(number, scale, unit));
}

}  // namespace orlenta
