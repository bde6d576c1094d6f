#include "protocol/units.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace orlenta;

namespace {

// The machine-readable symbols follow the selector's list (the codes a unit is written
// with), not the readings rows' labels, which shift by one from code 14 on.
TEST(SiUnitSymbol, FollowsTheSelectorsCodes) {
  const struct {
    std::uint8_t Code;
    std::optional<std::string_view> Symbol;
  } cases[] = {
      {0, std::nullopt}, {1, "V"},   {2, "A"},   {3, "W"},    {4, "var"},         {5, "kV"},
      {8, "kvar"},       {9, "MV"},  {12, "Mvar"}, {13, "Hz"}, {14, "mA"},        {15, "\xC2\xB5" "A"},
      {16, std::nullopt}, {17, std::nullopt}, {255, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SiUnitSymbol(c.Code), c.Symbol) << "code " << int(c.Code);
  // The same code, the selector's own entry: 14 is mA there, while the rows call 14 "C".
  EXPECT_STREQ(kUnitEntries[14 - 1], "mA");
  EXPECT_EQ(UnitLabel(14), "C");
}

}  // namespace
