/*
 * Carries the meter addresses between the element Line and a vector, in the same order both ways.
 * Reading drops bad entries one by one, while writing replaces the whole list.
 */
#include "settings/LineMeters.h"

#include <algorithm>
#include <string>

#include "protocol/convert.h"

namespace orlenta {

std::optional<std::vector<std::uint16_t>> ReadLineMeters(const TSettingsDocument &doc) {
  const pugi::xml_node line = FirstChild(doc.DocumentElement(), kLineElement);
  // A Line without meters gives an empty list instead, which callers can tell from none.
  if (!line) return std::nullopt;
  std::vector<std::uint16_t> addresses;
  for (pugi::xml_node meter : line.children("Meter")) {
    try {
      const std::int32_t number = StrToInt(AttributeText(meter, "Address"));
      // Checked before the cast, which would turn 65541 into 5.
      if (number < 0 || number > 0xFFFF) continue;
      const auto address = static_cast<std::uint16_t>(number);
      if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
    } catch (const EConvertError &) {
    }
  }
  return addresses;
}

void WriteLineMeters(TSettingsDocument &doc, const std::vector<std::uint16_t> &addresses) {
  pugi::xml_node root = doc.DocumentElement();
  pugi::xml_node line = FirstChild(root, kLineElement);
  if (!line) line = root.append_child(kLineElement);
  while (pugi::xml_node old = line.child("Meter")) line.remove_child(old);
  // New entries go after whatever else Line still holds.
  for (std::uint16_t address : addresses)
    line.append_child("Meter").append_attribute("Address") = IntToStr(address).c_str();
}

}  // namespace orlenta
