#pragma once
// Where a window of its own stood and how wide its table's columns were, kept
// in cfg.xml in an element named after the window: <Monitor X="…" Y="…"
// Width="…" Height="…" Columns="90,30,…"/>. Reading is lenient: a place that is
// not whole is no place.

#include <optional>
#include <vector>

#include "settings/SettingsDocument.h"

namespace orlenta {

// The element of cfg.xml that keeps the traffic monitor's place.
inline constexpr const char *kMonitorElement = "Monitor";

struct TWindowPlace {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  std::vector<int> Columns;  // left to right; may be empty

  bool operator==(const TWindowPlace &) const = default;
};

// The place kept under the root element in an element of this name, or none
// when the element is missing or any of its numbers is unusable.
std::optional<TWindowPlace> ReadWindowPlace(const TSettingsDocument &doc, const char *element);

// Writes the place into the element of this name, made after the root's other
// children when it is not there yet; attributes of it that are not ours are
// kept.
void WriteWindowPlace(TSettingsDocument &doc, const char *element, const TWindowPlace &place);

}  // namespace orlenta
