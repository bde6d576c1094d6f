#include "device/DeviceSettings.h"

#include "protocol/cp1251.h"
#include "protocol/frame.h"
#include "protocol/reply.h"

namespace orlenta {
namespace {

// Address, serial number, brightness, the two setpoints, output level and text.
constexpr int kFixedReads = 7;

}  // namespace

int ReadAllExchanges(const TSerialInfo& serial) { return kFixedReads + ParamsToRead(serial); }

std::uint8_t TDeviceSettings::ReadByte(std::uint8_t command) {
  return ReplyByte(line_.Exchange(static_cast<TCmd>(command)).data());
}

void TDeviceSettings::WriteByte(std::uint8_t command, std::uint8_t value) {
  line_.Exchange(static_cast<TCmd>(command), {value});
}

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
  const std::string bytes = ReplyInfoBytes(line_.Exchange(orlenta::ReadInfoText).data());
  // The text ends at the first zero byte, as the page shows it.
  return Cp1251ToUtf8(bytes.substr(0, bytes.find('\0')));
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
  total = ReadAllExchanges(info.Serial);
  step();
  info.Brightness = ReadBrightness();
  step();
  info.MinSetpoint = ReadMinSetpoint();
  step();
  info.MaxSetpoint = ReadMaxSetpoint();
  step();
  info.OutputLevel = ReadOutputLevel();
  step();
  info.Text = ReadText();
  step();
  for (int n = 1; n <= ParamsToRead(info.Serial); ++n) {
    info.Params.push_back(ReadParam(static_cast<std::uint8_t>(n)));
    step();
  }
  return info;
}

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
  bytes.resize(kInfoTextLen, ' ');
  line_.Exchange(orlenta::WriteInfoText, TBytes(bytes.begin(), bytes.end()));
  return Cp1251ToUtf8(bytes);
}

void TDeviceSettings::WriteParam(std::uint8_t number, const TScaleWire& scale, std::uint8_t unit) {
  // Written out whole: built by inserting into a one-byte vector, GCC 12 warns of an
  // out-of-bounds copy that cannot happen.
  const TBytes payload{number, scale.Bytes[0], scale.Bytes[1], scale.Bytes[2], scale.Bytes[3], unit, scale.Dp};
  line_.Exchange(orlenta::WriteParamInfo, payload);
}

}  // namespace orlenta
