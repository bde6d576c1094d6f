#pragma once
// The XML document behind cfg.xml: load, find, read and set attributes, save.
// Saving keeps everything the file held and writes one fixed layout: CR LF line
// ends, a tab per level, "/>" on empty elements, no line break at the very end.

#include <QString>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>

namespace orlenta {

class ESettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No settings file comes near this size; a larger file is not read.
inline constexpr qint64 kLargestSettingsFile = 1 << 20;

// Throws "Cannot create file <name>" unless the name is free or holds a regular
// file (or a link to one) that its owner may write.
void CheckReplaceable(const QString &file_name);

class TSettingsDocument {
 public:
  // Replaces what the document held. Throws "Cannot open file <name>" for a
  // file that cannot be read, "<name>: not a regular file; it is not read" for
  // a device, a pipe or a folder, and likewise for a file larger than
  // kLargestSettingsFile, and the parser's own words for one that is not
  // well-formed.
  void Load(const QString &file_name);
  // The first element at the top level; null when there is none.
  pugi::xml_node DocumentElement() const;
  // Writes the whole document through a temporary file renamed over the old
  // one, so a failed save never leaves a truncated file; the old file's
  // permissions are kept. Throws "Cannot create file <name>", also where
  // CheckReplaceable refuses.
  void Save(const QString &file_name) const;
  // The text the file gets, in UTF-8 or, for a file read as Latin-1, in Latin-1.
  std::string Text() const;

  pugi::xml_document &Xml() { return doc_; }

 private:
  pugi::xml_document doc_;
  // pugixml holds the text as UTF-8 whatever the file's encoding; a file it read
  // as Latin-1 (by its declaration) is written back in Latin-1.
  pugi::xml_encoding encoding_ = pugi::encoding_utf8;
};

pugi::xml_node FirstChild(pugi::xml_node node, const char *name);
// The attribute's text, or fallback when the element has no such attribute.
std::string AttributeText(pugi::xml_node element, const char *name, const std::string &fallback = {});
// Replaces the value in place, or appends the attribute after the others.
void SetAttribute(pugi::xml_node element, const char *name, const std::string &value);

}  // namespace orlenta
