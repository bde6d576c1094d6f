#pragma once
// The device's settings over the line, each read and written with the same request
// and payload as the "Параметры" page's buttons.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/ScaleWire.h"

namespace orlenta::cli {

class TLineSession;

struct TParamSettings {
  std::uint8_t Number = 0;
  double Scale = 0;
  std::uint8_t Unit = 0;  // code 1..15 of the page's list
  std::uint8_t Dp = 0;    // decimal-point code
};

struct TSerialInfo {
  std::uint16_t Serial = 0;
  int Year = 0;
  std::uint8_t ParamCount = 0;
};

// Everything the device tells, as `info` shows it and a profile keeps it.
struct TDeviceInfo {
  std::uint16_t Address = 0;
  TSerialInfo Serial;
  std::uint8_t Brightness = 0;
  std::uint8_t MinSetpoint = 0;
  std::uint8_t MaxSetpoint = 0;
  std::uint8_t OutputLevel = 0;
  std::string Text;  // UTF-8, as far as the first zero byte
  std::vector<TParamSettings> Params;
};

// The parameters the device reports, 1 to 3 at most.
int ParamsToRead(const TSerialInfo& serial);

class TDeviceSettings {
 public:
  explicit TDeviceSettings(TLineSession& line) : line_(line) {}

  std::uint16_t ReadAddress();
  TSerialInfo ReadSerial();
  std::uint8_t ReadBrightness();
  std::uint8_t ReadMinSetpoint();
  std::uint8_t ReadMaxSetpoint();
  std::uint8_t ReadOutputLevel();
  std::string ReadText();
  TParamSettings ReadParam(std::uint8_t number);
  TDeviceInfo ReadAll();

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

  TLineSession& line_;
};

// The unit from the command line: a code 1..15 or a name of the page's list.
std::uint8_t ParseUnit(const std::string& text);
// "nominal" or "double" (or the level's number); names as the page's selector shows them.
std::uint8_t ParseOutputLevel(const std::string& text);
std::string OutputLevelName(std::uint8_t level);

}  // namespace orlenta::cli
