#pragma once
// What one panel meter remembers: everything a write command can change and a read
// command reports.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orlenta::sim {

inline constexpr std::size_t kMaxParams = 3;
inline constexpr std::size_t kInfoBytes = 64;

struct ParamState {
  float scale = 0;  // full scale
  std::uint8_t unit = 0;
  std::uint8_t dp = 0;  // digits before the point, less one
  // Set from the control channel when a test needs a known reading instead of the wave.
  std::optional<float> fixed_value;
};

struct DeviceState {
  std::uint16_t address = 0;
  std::uint16_t serial = 0;
  std::uint8_t year_since_2000 = 0;
  std::uint8_t param_count = 0;  // 1..kMaxParams
  std::array<ParamState, kMaxParams> params{};
  std::uint8_t brightness = 0;
  std::array<std::uint8_t, kInfoBytes> info{};  // code page 1251, space padded
  std::uint8_t min_setpoint = 0;
  std::uint8_t max_setpoint = 0;
  std::uint8_t output_level = 0;
};

// A freshly unpacked meter. The n-th device of the bus (from 0) gets its own serial
// number, so that several on one line can be told apart.
DeviceState DefaultDevice(std::uint16_t address, std::size_t n);

// Text for the info field: converted to code page 1251, cut or space padded to 64 bytes.
std::array<std::uint8_t, kInfoBytes> InfoFromUtf8(std::string_view utf8);

}  // namespace orlenta::sim
