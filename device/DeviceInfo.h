#pragma once
// Every setting a meter tells and takes, as plain values: what `info` shows, what a
// profile keeps, what the window's service dialogs compare.

#include <cstdint>
#include <string>
#include <vector>

namespace orlenta {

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
inline int ParamsToRead(const TSerialInfo& serial) { return serial.ParamCount < 3 ? serial.ParamCount : 3; }

}  // namespace orlenta
