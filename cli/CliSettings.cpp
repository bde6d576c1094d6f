/*
 * Reads the port table and three numbers from a settings file; whatever is absent stays unset, so
 * the caller can tell it from a real value and put its own default there.
 */
#include "cli/CliSettings.h"

#include <QFile>
#include <cstdio>

#include "settings/SettingsFile.h"
#include "protocol/convert.h"

namespace orlenta::cli {
namespace {

std::optional<int> NumberAttribute(pugi::xml_node main, const char* name) {
  const std::string text = AttributeText(main, name);
  if (text.empty()) return std::nullopt;
  try {
    return StrToInt(text);
  } catch (const EConvertError&) {
    // Text that is not a number counts as absent; caught here, it does not cost the attributes
    // read after it.
    return std::nullopt;
  }
}

}  // namespace

TFileSettings ReadFileSettings(const QString& file_name) {
  TFileSettings settings;
  if (!QFile::exists(file_name)) return settings;
  try {
    TSettingsDocument doc;
    // settings is filled step by step, so an exception keeps what was read before it.
    doc.Load(file_name);
    ReadPortsTable(doc, settings.Ports);
    const pugi::xml_node main = FirstChild(doc.DocumentElement(), "Main");
    settings.Port = NumberAttribute(main, "Port");
    settings.Baud = NumberAttribute(main, "Baud");
    settings.Pause = NumberAttribute(main, "Pause");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orlenta-cli: %s (settings file passed over)\n", e.what());
  }
  return settings;
}

}  // namespace orlenta::cli
