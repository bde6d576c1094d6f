#pragma once
// The eight segments of one digit and a set of them held in one byte.

#include <cstdint>
#include <initializer_list>

namespace orlenta {

// The order is the painting order and fixes the bit of each segment in a set.
enum TBar : std::uint8_t {
  brUp,         // top bar
  brLeftUp,     // upper left bar
  brRightUp,    // upper right bar
  brMiddle,     // middle bar
  brLeftDown,   // lower left bar
  brRightDown,  // lower right bar
  brDown,       // bottom bar
  brPoint,      // decimal point, to the right of the bottom bar
};

inline constexpr int kBarCount = 8;

// Bit n stands for segment n: the seven bars together are 0x7F, the point alone 0x80.
class TBars {
 public:
  constexpr TBars() = default;
  constexpr explicit TBars(std::uint8_t bits) : bits_(bits) {}
  constexpr TBars(std::initializer_list<TBar> bars) {
    for (TBar bar : bars) bits_ = static_cast<std::uint8_t>(bits_ | Bit(bar));
  }

  constexpr std::uint8_t Byte() const { return bits_; }
  constexpr bool Contains(TBar bar) const { return (bits_ & Bit(bar)) != 0; }
  constexpr TBars With(TBar bar) const {
    return TBars(static_cast<std::uint8_t>(bits_ | Bit(bar)));
  }

  friend constexpr bool operator==(TBars, TBars) = default;

 private:
  static constexpr std::uint8_t Bit(TBar bar) { return static_cast<std::uint8_t>(1u << bar); }

  std::uint8_t bits_ = 0;
};

}  // namespace orlenta
