/*
 * Reads an XML settings file into a pugixml tree and writes the tree back in a layout of its own,
 * with a tab per level and CRLF between lines. Load fills the tree, callers read and change it
 * through the root element and the free helpers, and Save turns it into text and replaces the
 * file. Failures to open, parse or write are thrown as ESettingsError.
 */
#include "app/SettingsDocument.h"

#include <QFile>
#include <QSaveFile>
#include <sstream>

namespace orlenta {
namespace {

// By default pugixml drops the declaration and comments; keeping them lets Save write them back.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments;

std::string Raw(pugi::xml_node node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

bool HasElementChild(pugi::xml_node node) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element) return true;
  return false;
}

// The start tag of an element, attributes in order, escaped by pugixml itself.
std::string StartTag(pugi::xml_node element) {
  pugi::xml_document shell;
  pugi::xml_node copy = shell.append_child(element.name());
  for (pugi::xml_attribute a : element.attributes()) copy.append_attribute(a.name()) = a.value();
  std::string tag = Raw(copy);  // "<name .../>"
  // The copy has no children, so it prints as a self-closing tag whose last two characters can be
  // swapped.
  tag.replace(tag.size() - 2, 2, ">");
  return tag;
}

// An element without element children stays on one line, because a break put inside it would
// become part of its text.
void WriteNode(pugi::xml_node node, int level, std::string& out) {
  if (!out.empty()) out += "\r\n";
  out.append(static_cast<std::size_t>(level), '\t');
  if (node.type() != pugi::node_element || !HasElementChild(node)) {
    out += Raw(node);
    return;
  }
  out += StartTag(node);
  for (pugi::xml_node child : node.children()) WriteNode(child, level + 1, out);
  out += "\r\n";
  out.append(static_cast<std::size_t>(level), '\t');
  out += "</" + std::string(node.name()) + ">";
}

}  // namespace

void TSettingsDocument::Load(const QString& file_name) {
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly))
    throw ESettingsError("Cannot open file " + file_name.toStdString());
  const QByteArray bytes = file.readAll();
  // The old tree is dropped only after the file was opened and read, so a failed open leaves it as
  // it was.
  doc_.reset();
  const pugi::xml_parse_result result = doc_.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                                                         kParseFlags);
  if (!result) {
    // A failed parse can leave part of a tree behind.
    doc_.reset();
    throw ESettingsError(file_name.toStdString() + ": " + result.description() + " at offset " +
                         std::to_string(result.offset));
  }
}

pugi::xml_node TSettingsDocument::DocumentElement() const { return doc_.document_element(); }

std::string TSettingsDocument::Text() const {
  std::string out;
  for (pugi::xml_node node : doc_.children()) WriteNode(node, 0, out);
  return out;
}

void TSettingsDocument::Save(const QString& file_name) const {
  const std::string text = Text();
  // QSaveFile writes to a temporary file that takes the real name at commit, so a failed write
  // leaves the old settings in place.
  QSaveFile file(file_name);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) !=
                                              static_cast<qint64>(text.size()) ||
      !file.commit())
    throw ESettingsError("Cannot create file " + file_name.toStdString());
}

pugi::xml_node FirstChild(pugi::xml_node node, const char* name) { return node ? node.child(name) : pugi::xml_node(); }

// The fallback is for a missing attribute only; one that is present but empty gives an empty
// string.
std::string AttributeText(pugi::xml_node element, const char* name, const std::string& fallback) {
  const pugi::xml_attribute a = element.attribute(name);
  return a ? std::string(a.value()) : fallback;
}

void SetAttribute(pugi::xml_node element, const char* name, const std::string& value) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) a = element.append_attribute(name);
  a.set_value(value.c_str());
}

}  // namespace orlenta
