#pragma once
// The device's settings over the line, each read and written with the same request
// and payload as the "Параметры" page's buttons.

#include <cstdint>
#include <functional>
#include <string>

#include "protocol/scale_wire.h"
#include "device/DeviceInfo.h"
#include "device/Exchanger.h"

namespace orlenta {

// Every method runs its exchanges to their end; one that fails throws EExchangeFailed.
class TDeviceSettings {
 public:
  explicit TDeviceSettings(TExchanger& line) : line_(line) {}

  // Told after each exchange of ReadAll: how many are done and how many there are in
  // all, which is known once the serial number has told the number of parameters. It
  // may throw to end the reading there.
  using TProgress = std::function<void(int done, int total)>;

  std::uint16_t ReadAddress();
  TSerialInfo ReadSerial();
  std::uint8_t ReadBrightness();
  std::uint8_t ReadMinSetpoint();
  std::uint8_t ReadMaxSetpoint();
  std::uint8_t ReadOutputLevel();
  std::string ReadText();
  TParamSettings ReadParam(std::uint8_t number);
  TDeviceInfo ReadAll(const TProgress& progress = {});

  void WriteAddress(std::uint16_t address);
  void WriteBrightness(std::uint8_t step);
  void WriteMinSetpoint(std::uint8_t percent);
  void WriteMaxSetpoint(std::uint8_t percent);
  void WriteOutputLevel(std::uint8_t level);
  // Padded with spaces and cut to the device's 64 characters in code page 1251; a
  // character the code page lacks goes as "?". Returns the text as sent.
  std::string WriteText(const std::string& utf8);
  void WriteParam(std::uint8_t number, const TScaleWire& scale, std::uint8_t unit);

 private:
  std::uint8_t ReadByte(std::uint8_t command);
  void WriteByte(std::uint8_t command, std::uint8_t value);

  TExchanger& line_;
};

// The exchanges ReadAll runs for a device of so many parameters.
int ReadAllExchanges(const TSerialInfo& serial);

}  // namespace orlenta
