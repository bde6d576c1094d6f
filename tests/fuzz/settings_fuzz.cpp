// cfg.xml from any bytes, through real files in a scratch folder: start-up reads it
// into the settings and the port table, shutdown saves, the next start-up reads the
// saved file. Nothing the file held may be lost, the saved file reads back to the same
// settings, and saving again gives the same bytes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "settings/SettingsDocument.h"
#include "settings/SettingsFile.h"
#include "link/PortTable.h"
#include "protocol/convert.h"
#include "tests/fuzz/fuzz_check.h"

using namespace orlenta;

namespace {

// What the port component uses when start-up found no settings.
constexpr std::int32_t kPortInUse = 7;
constexpr std::int32_t kBaudInUse = 9600;

QString folder;

QString InFolder(const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); }

QByteArray ReadAll(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void WriteAll(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
             "cannot write the scratch file");
}

std::string Show(const QByteArray& bytes) { return bytes.left(2000).toStdString(); }

// The settings save writes over an attribute: its first occurrence in the element.
struct TOwnAttributes {
  pugi::xml_node Element;
  std::vector<std::string> Names;
};

bool Owned(const std::vector<TOwnAttributes>& own, pugi::xml_node element, pugi::xml_attribute a) {
  for (const TOwnAttributes& o : own) {
    if (o.Element != element) continue;
    for (const std::string& name : o.Names)
      if (name == a.name() && element.attribute(a.name()) == a) return true;
  }
  return false;
}

// A comment may not hold "--" nor end in "-": pugixml writes each such "-" as "- ",
// so that the file stays well-formed. That, and only that, changes in a comment.
std::string AsWritten(pugi::xml_node node) {
  std::string value = node.value();
  if (node.type() != pugi::node_comment) return value;
  for (std::size_t i = 0; i < value.size(); ++i)
    if (value[i] == '-' && (i + 1 == value.size() || value[i + 1] == '-')) value.insert(++i, " ");
  return value;
}

// pugixml reads a file as Latin-1 only when its declaration stands at the very start.
// Before the declaration, text that is no XML is dropped at the first save; the saved
// file then reads as Latin-1 where the loaded one read as UTF-8, byte for byte the same.
bool reread_as_latin1 = false;

std::string Saved(const char* text) {
  return reread_as_latin1 ? QString::fromUtf8(text).toLatin1().toStdString() : std::string(text);
}

pugi::xml_encoding EncodingRead(const QByteArray& bytes) {
  pugi::xml_document doc;
  return doc.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size())).encoding;
}

// The saved tree holds the loaded one: every node in its place with its name and value,
// and every attribute, the settings' own ones aside, whose values are the settings';
// the save may have appended them where they were missing.
void CheckKept(pugi::xml_node was, pugi::xml_node now, const std::vector<TOwnAttributes>& own,
               const std::vector<TOwnAttributes>& own_now) {
  const std::string where = std::string("<") + was.name() + ">";
  FUZZ_CHECK(was.type() == now.type() && was.name() == Saved(now.name()) && AsWritten(was) == Saved(now.value()),
             "node " + where + " (" + was.value() + ") saved as <" + now.name() + "> (" + now.value() + ")");
  pugi::xml_attribute b = now.first_attribute();
  for (pugi::xml_attribute a : was.attributes()) {
    FUZZ_CHECK(b && a.name() == Saved(b.name()), "attribute " + std::string(a.name()) + " of " + where + " lost");
    if (!Owned(own, was, a))
      FUZZ_CHECK(a.value() == Saved(b.value()), "attribute " + std::string(a.name()) + " of " + where +
                                                    " changed from '" + a.value() + "' to '" + b.value() + "'");
    b = b.next_attribute();
  }
  for (; b; b = b.next_attribute())
    FUZZ_CHECK(Owned(own_now, now, b), "attribute " + std::string(b.name()) + " of " + where + " came from nowhere");
  pugi::xml_node c = now.first_child();
  for (pugi::xml_node child : was.children()) {
    FUZZ_CHECK(c, "a child of " + where + " was lost");
    CheckKept(child, c, own, own_now);
    c = c.next_sibling();
  }
  FUZZ_CHECK(!c, "a child of " + where + " came from nowhere");
}

std::vector<TOwnAttributes> OwnAttributes(const pugi::xml_document& doc, bool with_place) {
  const pugi::xml_node root = doc.document_element();
  std::vector<TOwnAttributes> own{{FirstChild(root, "Main"), {"Port", "Baud", "Pause"}}};
  if (with_place) own.push_back({FirstChild(root, kMonitorElement), {"X", "Y", "Width", "Height", "Columns"}});
  return own;
}

void CheckSameSettings(const TSettings& a, const TSettings& b, const QByteArray& saved) {
  FUZZ_CHECK(a.PortNum == b.PortNum && a.BaudRate == b.BaudRate && a.PollPause == b.PollPause &&
                 a.MonitorPlace == b.MonitorPlace && a.LineMeters == b.LineMeters,
             "the saved file reads back to other settings:\n" + Show(saved));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A save syncs the file to disk: in memory that costs nothing, on a disk it makes
  // every run a hundred times slower.
  const char* in_memory = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
  std::string scratch = std::string(in_memory) + "/orlenta-fuzz-settings-XXXXXX";
  FUZZ_CHECK(mkdtemp(scratch.data()) != nullptr, "no scratch folder");
  folder = QString::fromStdString(scratch);
  std::atexit([] { QDir(folder).removeRecursively(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString file_name = InFolder("cfg.xml");
  const QString backup = InFolder("cfg.xml.bak");
  QFile::remove(backup);
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  WriteAll(file_name, input);

  // The same bytes as a document on its own, to compare the saved one with.
  pugi::xml_document was;
  const bool parsed = [&] {
    TSettingsDocument doc;
    try {
      doc.Load(file_name);
    } catch (const ESettingsError&) {
      return false;
    }
    was.reset(doc.Xml());
    return true;
  }();
  const bool has_main = parsed && FirstChild(was.document_element(), "Main");

  // Start-up: an error stops the reading where it is; the program goes on.
  TSettingsFile start(file_name);
  TSettings settings;
  TPortTable ports;
  try {
    start.Load(settings, ports);
  } catch (const ESettingsError&) {
  } catch (const EConvertError&) {
  }
  const TSettings read = settings;

  // Shutdown.
  start.Save(settings, kPortInUse, kBaudInUse, {});
  const QByteArray saved = ReadAll(file_name);
  FUZZ_CHECK(!saved.isEmpty(), "nothing saved");
  if (has_main) {
    FUZZ_CHECK(!QFile::exists(backup), "a backup of a usable file");
    FUZZ_CHECK(settings.PortNum == read.PortNum && settings.BaudRate == read.BaudRate, "the save changed the settings");
  } else {
    FUZZ_CHECK(ReadAll(backup) == input, "the unusable file was not kept as it was");
    FUZZ_CHECK(settings.PortNum == (read.PortNum ? read.PortNum : kPortInUse) &&
                   settings.BaudRate == (read.BaudRate ? read.BaudRate : kBaudInUse),
               "a fresh file without the port in use");
  }

  // The next start-up reads everything back.
  TSettingsFile next(file_name);
  TSettings again;
  TPortTable ports_again;
  try {
    next.Load(again, ports_again);
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string("the saved file does not load: ") + e.what() + "\n" + Show(saved));
  }
  CheckSameSettings(settings, again, saved);
  FUZZ_CHECK(ports_again.Entries() == ports.Entries(), "the port table changed:\n" + Show(saved));

  if (has_main) {
    reread_as_latin1 = EncodingRead(saved) == pugi::encoding_latin1 && EncodingRead(input) != pugi::encoding_latin1;
    TSettingsDocument now;
    now.Load(file_name);
    CheckKept(was, now.Xml(), OwnAttributes(was, read.MonitorPlace.has_value()),
              OwnAttributes(now.Xml(), read.MonitorPlace.has_value()));
  }

  // The next shutdown writes the very same bytes.
  next.Save(again, kPortInUse, kBaudInUse, {});
  const QByteArray second = ReadAll(file_name);
  FUZZ_CHECK(second == saved, "the second save differs:\n" + Show(saved) + "\n---\n" + Show(second));

  // Once the line overview has been used its list is written, and reads back the same.
  TSettings used = again;
  used.LineMetersUsed = true;
  if (!used.LineMeters) used.LineMeters = std::vector<std::uint16_t>{};
  next.Save(used, kPortInUse, kBaudInUse, {});
  TSettingsFile third(file_name);
  TSettings back;
  TPortTable ports_back;
  try {
    third.Load(back, ports_back);
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string("the file with the line's meters does not load: ") + e.what());
  }
  CheckSameSettings(used, back, ReadAll(file_name));
  return 0;
}
