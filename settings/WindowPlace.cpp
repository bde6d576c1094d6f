#include "settings/WindowPlace.h"

#include <string>

#include "protocol/convert.h"

namespace orlenta {
namespace {

// Sizes beyond any screen are taken for a damaged file.
constexpr int kLargestSize = 100000;

int Number(pugi::xml_node element, const char *name) { return StrToInt(AttributeText(element, name)); }

std::vector<int> ParseColumns(const std::string &text) {
  std::vector<int> columns;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const int width = StrToInt(text.substr(start, end - start));
    if (width < 0 || width > kLargestSize) throw EConvertError("column width out of range");
    columns.push_back(width);
    start = end + 1;
  }
  return columns;
}

std::string JoinColumns(const std::vector<int> &columns) {
  std::string text;
  for (int width : columns) {
    if (!text.empty()) text += ',';
    text += IntToStr(width);
  }
  return text;
}

}  // namespace

std::optional<TWindowPlace> ReadWindowPlace(const TSettingsDocument &doc, const char *element) {
  const pugi::xml_node node = FirstChild(doc.DocumentElement(), element);
  if (!node) return std::nullopt;
  try {
    TWindowPlace place{Number(node, "X"), Number(node, "Y"), Number(node, "Width"), Number(node, "Height"),
                       ParseColumns(AttributeText(node, "Columns"))};
    const auto usable = [](int v) { return v > 0 && v <= kLargestSize; };
    if (!usable(place.Width) || !usable(place.Height)) return std::nullopt;
    if (place.X < -kLargestSize || place.X > kLargestSize || place.Y < -kLargestSize || place.Y > kLargestSize)
      return std::nullopt;
    return place;
  } catch (const EConvertError &) {
    return std::nullopt;
  }
}

void WriteWindowPlace(TSettingsDocument &doc, const char *element, const TWindowPlace &place) {
  pugi::xml_node root = doc.DocumentElement();
  pugi::xml_node node = FirstChild(root, element);
  if (!node) node = root.append_child(element);
  SetAttribute(node, "X", IntToStr(place.X));
  SetAttribute(node, "Y", IntToStr(place.Y));
  SetAttribute(node, "Width", IntToStr(place.Width));
  SetAttribute(node, "Height", IntToStr(place.Height));
  SetAttribute(node, "Columns", JoinColumns(place.Columns));
}

}  // namespace orlenta
