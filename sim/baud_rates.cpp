#include "sim/baud_rates.h"

#include <algorithm>
#include <array>

namespace orlenta::sim {
namespace {

struct BaudRow {
  std::uint32_t baud;
  speed_t speed;
};

constexpr std::array<BaudRow, 11> kBauds{{
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
}};

}  // namespace

std::optional<speed_t> SpeedOf(std::uint32_t baud) {
  for (const BaudRow& row : kBauds) {
    if (row.baud == baud) return row.speed;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> BaudOf(speed_t speed) {
  const auto row = std::ranges::find(kBauds, speed, &BaudRow::speed);
  if (row == kBauds.end()) return std::nullopt;
  return row->baud;
}

bool IsStandardBaud(std::uint32_t baud) { return SpeedOf(baud).has_value(); }

std::string StandardBauds() {
  std::string list;
  for (const BaudRow& row : kBauds) list += (list.empty() ? "" : " ") + std::to_string(row.baud);
  return list;
}

}  // namespace orlenta::sim
