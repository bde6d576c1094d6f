#include "sim/wrong_speed.h"

#include "sim/baud_rates.h"

namespace orlenta::sim {

std::optional<std::string> WrongSpeedNote(std::optional<speed_t> sent_at, std::uint32_t own_baud, std::size_t count) {
  if (!sent_at) return std::nullopt;
  const std::optional<std::uint32_t> baud = BaudOf(*sent_at);
  if (baud == own_baud) return std::nullopt;
  // A rate the meters do not offer (110, 460800, ...) is just as wrong as any other.
  const std::string at = baud ? std::to_string(*baud) + " Bd" : "a non-standard speed";
  return std::to_string(count) + (count == 1 ? " byte" : " bytes") + " at " + at +
         " ignored: the meters listen at " + std::to_string(own_baud) + " Bd";
}

}  // namespace orlenta::sim
