#include "sim/device_state.h"

#include <algorithm>

#include "protocol/cp1251.h"

namespace orlenta::sim {
namespace {

// A three-phase feeder panel: mains voltage, load current and mains frequency, so
// that all three decimal point positions and three unit codes show up in a demo.
constexpr std::array<ParamState, kMaxParams> kDefaultParams{{
    {250.0f, 1, 2, std::nullopt},  // volts, ddd.d
    {5.0f, 2, 0, std::nullopt},    // amperes, d.ddd
    {60.0f, 13, 1, std::nullopt},  // hertz, dd.dd
}};

constexpr std::uint16_t kFirstSerial = 12345;
constexpr std::uint8_t kYearSince2000 = 24;
constexpr std::uint8_t kBrightness = 1;
constexpr std::uint8_t kMinSetpoint = 10;
constexpr std::uint8_t kMaxSetpoint = 110;
constexpr const char* kInfoText = "Щит ввода №1, фидер «Насосная». Поверка 03.2024";

}  // namespace

std::array<std::uint8_t, kInfoBytes> InfoFromUtf8(std::string_view utf8) {
  std::array<std::uint8_t, kInfoBytes> info;
  info.fill(' ');
  const std::string bytes = Utf8ToCp1251(utf8).Bytes;
  std::copy_n(bytes.begin(), std::min(bytes.size(), info.size()), info.begin());
  return info;
}

DeviceState DefaultDevice(std::uint16_t address, std::size_t n) {
  DeviceState d;
  d.address = address;
  d.serial = static_cast<std::uint16_t>(kFirstSerial + n);
  d.year_since_2000 = kYearSince2000;
  d.param_count = kMaxParams;
  d.params = kDefaultParams;
  d.brightness = kBrightness;
  d.info = InfoFromUtf8(kInfoText);
  d.min_setpoint = kMinSetpoint;
  d.max_setpoint = kMaxSetpoint;
  d.output_level = 0;
  return d;
}

}  // namespace orlenta::sim
