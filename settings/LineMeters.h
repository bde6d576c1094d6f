#pragma once
// The meters of the line overview, kept in cfg.xml in an element of their own:
// <Line><Meter Address="5"/><Meter Address="7"/></Line>. Reading is lenient: an entry
// whose address is not a number of 0 to 65535, or that repeats one before it, is passed
// over.

#include <cstdint>
#include <optional>
#include <vector>

#include "settings/SettingsDocument.h"

namespace orlenta {

inline constexpr const char *kLineElement = "Line";

// The addresses in the file's order; none when the root holds no element Line.
std::optional<std::vector<std::uint16_t>> ReadLineMeters(const TSettingsDocument &doc);

// Puts these addresses into the element Line, made after the root's other children when
// it is not there yet. Its Meter elements are replaced; whatever else it holds is kept.
void WriteLineMeters(TSettingsDocument &doc, const std::vector<std::uint16_t> &addresses);

}  // namespace orlenta
