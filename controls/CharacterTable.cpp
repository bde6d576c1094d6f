/*
 * Maps a character to the segments that draw it, by a linear search through a constant table of
 * groups. Characters that look the same on the digit share one group, and each character stands in
 * one group only, so the order of the groups doesn't affect the result. No group holds the decimal
 * point; TDigit adds it after the lookup.
 */
#include "controls/CharacterTable.h"

#include <array>
#include <string_view>

namespace orlenta {
namespace {

// Bars becomes one bit per segment: "7" lights bits 0, 2 and 5, which is 0x25.
struct TCharacterGroup {
  std::string_view Characters;  // all drawn alike
  TBars Bars;
};

// Every character the digit can draw; look-alikes share a line.
constexpr std::array<TCharacterGroup, 33> kCharacterTable{{
    {" ", {}},
    {"-", {brMiddle}},
    {"_", {brDown}},
    {"~", {brUp}},
    {"0DO", {brUp, brLeftUp, brRightUp, brLeftDown, brRightDown, brDown}},
    {"1Il|", {brRightUp, brRightDown}},
    {"2", {brUp, brRightUp, brMiddle, brLeftDown, brDown}},
    {"3", {brUp, brRightUp, brMiddle, brRightDown, brDown}},
    {"4", {brLeftUp, brRightUp, brMiddle, brRightDown}},
    {"5Ss", {brUp, brLeftUp, brMiddle, brRightDown, brDown}},
    {"6", {brUp, brLeftUp, brMiddle, brLeftDown, brRightDown, brDown}},
    {"7", {brUp, brRightUp, brRightDown}},
    {"8B", {brUp, brLeftUp, brRightUp, brMiddle, brLeftDown, brRightDown, brDown}},
    {"9", {brUp, brLeftUp, brRightUp, brMiddle, brRightDown, brDown}},
    {"AR", {brUp, brLeftUp, brRightUp, brMiddle, brLeftDown, brRightDown}},
    {"C([", {brUp, brLeftUp, brLeftDown, brDown}},
    {")]", {brUp, brRightUp, brRightDown, brDown}},
    {"E", {brUp, brLeftUp, brMiddle, brLeftDown, brDown}},
    {"Ff", {brUp, brLeftUp, brMiddle, brLeftDown}},
    {"H", {brLeftUp, brRightUp, brMiddle, brLeftDown, brRightDown}},
    {"L", {brLeftUp, brLeftDown, brDown}},
    {"Pp", {brUp, brLeftUp, brRightUp, brMiddle, brLeftDown}},
    {"U", {brLeftUp, brRightUp, brLeftDown, brRightDown, brDown}},
    {"b", {brLeftUp, brMiddle, brLeftDown, brRightDown, brDown}},
    {"c", {brMiddle, brLeftDown, brDown}},
    {"d", {brRightUp, brMiddle, brLeftDown, brRightDown, brDown}},
    {"e", {brUp, brLeftUp, brRightUp, brMiddle, brLeftDown, brDown}},
    {"h", {brLeftUp, brMiddle, brLeftDown, brRightDown}},
    {"i", {brRightDown}},
    {"o", {brMiddle, brLeftDown, brRightDown, brDown}},
    {"q", {brUp, brLeftUp, brRightUp, brMiddle, brRightDown}},
    {"r", {brMiddle, brLeftDown}},
    {"u", {brLeftDown, brRightDown, brDown}},
}};

}  // namespace

// A space returns an empty set, which is not the same as nothing: TDigit::SetValue blanks the
// digit for the first and keeps the earlier segments for the second. Code 0 finds no group,
// because the views end before the literal's terminator.
std::optional<TBars> BarsOfCharacter(char c) {
  for (const TCharacterGroup& group : kCharacterTable) {
    if (group.Characters.find(c) != std::string_view::npos) return group.Bars;
  }
  return std::nullopt;
}

}  // namespace orlenta
