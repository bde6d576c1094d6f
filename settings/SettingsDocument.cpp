#include "settings/SettingsDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <initializer_list>
#include <sstream>

namespace orlenta {
namespace {

// Everything a file may hold besides elements is kept: the declaration,
// comments, processing instructions, a DOCTYPE.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

std::string Raw(pugi::xml_node node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

bool HasChildOf(pugi::xml_node node, std::initializer_list<pugi::xml_node_type> types) {
  for (pugi::xml_node child : node.children())
    for (pugi::xml_node_type type : types)
      if (child.type() == type) return true;
  return false;
}

// An element with text beside its elements is written as it stands: the
// layout's line breaks and tabs would become part of its text, one more at
// every save.
bool WrittenAsItStands(pugi::xml_node node) {
  return node.type() != pugi::node_element || !HasChildOf(node, {pugi::node_element}) ||
         HasChildOf(node, {pugi::node_pcdata, pugi::node_cdata});
}

// Why a file is not to be read or replaced; empty when it may. Only a regular
// file, or a link to one, is a settings file: a device, a pipe or a folder
// named like it is never opened, so that start-up neither blocks on it nor
// reads it without end, and shutdown never replaces it.
std::string NotASettingsFile(const QFileInfo &info) {
  if (!info.isFile()) return "not a regular file";
  if (info.size() > kLargestSettingsFile) return "larger than 1 MiB";
  return {};
}

// The start tag of an element, attributes in order, escaped by pugixml itself.
std::string StartTag(pugi::xml_node element) {
  pugi::xml_document shell;
  pugi::xml_node copy = shell.append_child(element.name());
  for (pugi::xml_attribute a : element.attributes()) copy.append_attribute(a.name()) = a.value();
  std::string tag = Raw(copy);  // "<name .../>"
  tag.replace(tag.size() - 2, 2, ">");
  return tag;
}

void WriteNode(pugi::xml_node node, int level, std::string &out) {
  if (!out.empty()) out += "\r\n";
  out.append(static_cast<std::size_t>(level), '\t');
  if (WrittenAsItStands(node)) {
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

void TSettingsDocument::Load(const QString &file_name) {
  const QFileInfo info(file_name);
  if (info.exists()) {
    const std::string refused = NotASettingsFile(info);
    if (!refused.empty()) throw ESettingsError(file_name.toStdString() + ": " + refused + "; it is not read");
  }
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly)) throw ESettingsError("Cannot open file " + file_name.toStdString());
  // Bounded even if the file was swapped for something endless since it was
  // looked at.
  const QByteArray bytes = file.read(kLargestSettingsFile + 1);
  if (bytes.size() > kLargestSettingsFile)
    throw ESettingsError(file_name.toStdString() + ": larger than 1 MiB; it is not read");
  doc_.reset();
  encoding_ = pugi::encoding_utf8;
  const pugi::xml_parse_result result =
      doc_.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()), kParseFlags);
  if (!result) {
    doc_.reset();
    throw ESettingsError(file_name.toStdString() + ": " + result.description() + " at offset " +
                         std::to_string(result.offset));
  }
  encoding_ = result.encoding;
}

pugi::xml_node TSettingsDocument::DocumentElement() const { return doc_.document_element(); }

std::string TSettingsDocument::Text() const {
  std::string out;
  for (pugi::xml_node node : doc_.children()) WriteNode(node, 0, out);
  // Written as UTF-8 under a declaration that says Latin-1, every character
  // above U+007F would grow into two at each save. Everything read from such a
  // file, and the digits written into it, are Latin-1 characters.
  if (encoding_ == pugi::encoding_latin1) return QString::fromStdString(out).toLatin1().toStdString();
  return out;
}

void CheckReplaceable(const QString &file_name) {
  const QFileInfo info(file_name);
  if (!info.exists() && !info.isSymLink()) return;
  // A link that leads nowhere, a device, a pipe, a folder; and a file its owner
  // made read-only, which is not replaced even by a program run as root.
  if (!info.isFile() || !(info.permissions() & QFileDevice::WriteOwner))
    throw ESettingsError("Cannot create file " + file_name.toStdString());
}

void TSettingsDocument::Save(const QString &file_name) const {
  CheckReplaceable(file_name);
  const std::string text = Text();
  // Through a link, the file it leads to is replaced and the link stays; the
  // new file takes the old one's permissions.
  QSaveFile file(file_name);
  const bool saved = file.open(QIODevice::WriteOnly) &&
                     file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                     file.commit();
  if (!saved) throw ESettingsError("Cannot create file " + file_name.toStdString());
}

pugi::xml_node FirstChild(pugi::xml_node node, const char *name) { return node ? node.child(name) : pugi::xml_node(); }

std::string AttributeText(pugi::xml_node element, const char *name, const std::string &fallback) {
  const pugi::xml_attribute a = element.attribute(name);
  return a ? std::string(a.value()) : fallback;
}

void SetAttribute(pugi::xml_node element, const char *name, const std::string &value) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) a = element.append_attribute(name);
  a.set_value(value.c_str());
}

}  // namespace orlenta
