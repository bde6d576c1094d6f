// cfg.xml through the settings document, on real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFileInfo>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "settings/LineMeters.h"
#include "settings/SettingsDocument.h"

using namespace orlenta;

namespace {

class SettingsDocumentTest : public ::testing::Test {
 protected:
  QString Path(const char* name = "cfg.xml") const { return dir_.filePath(name); }

  void Write(const std::string& text, const char* name = "cfg.xml") const {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
  }

  std::string Read(const char* name = "cfg.xml") const {
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
  }

  QTemporaryDir dir_;
  TSettingsDocument doc_;
};

TEST_F(SettingsDocumentTest, WritesBackEverythingInTheFixedLayout) {
  Write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
        "<!-- written by hand /> -->\n"
        "<Settings   Version=\"2\">\n"
        "    <Main Port=\"3\" Other=\"a &amp; b\" Baud=\"9600\" Pause=\"0100\" />\n"
        "  <Ports><Port Number=\"3\" Device=\"/dev/ttyUSB0\"/></Ports>\n"
        "  <Note>kept text</Note>\n"
        "  <Empty></Empty>\n"
        "</Settings>\n");
  doc_.Load(Path());
  pugi::xml_node main = FirstChild(doc_.DocumentElement(), "Main");
  ASSERT_TRUE(main);
  EXPECT_EQ(AttributeText(main, "Pause"), "0100");
  SetAttribute(main, "Pause", "100");
  SetAttribute(main, "Port", "4");
  doc_.Save(Path());
  EXPECT_EQ(Read(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
            "<!-- written by hand /> -->\r\n"
            "<Settings Version=\"2\">\r\n"
            "\t<Main Port=\"4\" Other=\"a &amp; b\" Baud=\"9600\" Pause=\"100\"/>\r\n"
            "\t<Ports>\r\n"
            "\t\t<Port Number=\"3\" Device=\"/dev/ttyUSB0\"/>\r\n"
            "\t</Ports>\r\n"
            "\t<Note>kept text</Note>\r\n"
            "\t<Empty/>\r\n"
            "</Settings>");
}

// The line overview's meters: read leniently, written after the root's other children
// with whatever else their element holds kept.
TEST_F(SettingsDocumentTest, TheLineOverviewsMetersAreReadLenientlyAndWrittenInTheirOwnElement) {
  Write("<Cfg><Main Port=\"3\"/></Cfg>");
  doc_.Load(Path());
  EXPECT_EQ(ReadLineMeters(doc_), std::nullopt);
  WriteLineMeters(doc_, {});
  EXPECT_EQ(ReadLineMeters(doc_), std::vector<std::uint16_t>{});

  Write("<Cfg><Line Note=\"x\"><Meter Address=\"5\"/><Meter Address=\"$10\"/><Meter Address=\"5\"/>"
        "<Meter Address=\"65536\"/><Meter Address=\"-1\"/><Meter Address=\"five\"/><Meter/>"
        "<Meter Address=\" 0\"/><Comment>kept</Comment></Line><Main Port=\"3\"/></Cfg>");
  doc_.Load(Path());
  EXPECT_EQ(ReadLineMeters(doc_), (std::vector<std::uint16_t>{5, 16, 0}));
  WriteLineMeters(doc_, {7, 65535});
  doc_.Save(Path());
  EXPECT_EQ(Read(),
            "<Cfg>\r\n"
            "\t<Line Note=\"x\">\r\n"
            "\t\t<Comment>kept</Comment>\r\n"
            "\t\t<Meter Address=\"7\"/>\r\n"
            "\t\t<Meter Address=\"65535\"/>\r\n"
            "\t</Line>\r\n"
            "\t<Main Port=\"3\"/>\r\n"
            "</Cfg>");
}

TEST_F(SettingsDocumentTest, MissingAttributesAreAppendedInOrder) {
  Write("<Root><Main/></Root>");
  doc_.Load(Path());
  pugi::xml_node main = FirstChild(doc_.DocumentElement(), "Main");
  EXPECT_EQ(AttributeText(main, "Port"), "");
  EXPECT_EQ(AttributeText(main, "Port", "x"), "x");
  SetAttribute(main, "Port", "3");
  SetAttribute(main, "Baud", "9600");
  SetAttribute(main, "Pause", "250");
  doc_.Save(Path());
  EXPECT_EQ(Read(), "<Root>\r\n\t<Main Port=\"3\" Baud=\"9600\" Pause=\"250\"/>\r\n</Root>");
}

TEST_F(SettingsDocumentTest, SavedFileLoadsToTheSameText) {
  Write("<?xml version=\"1.0\"?><a><!--c--><b x=\"&lt;1&gt;\"><c/><d>t &amp; u</d></b></a>");
  doc_.Load(Path());
  const std::string first = doc_.Text();
  doc_.Save(Path());
  TSettingsDocument again;
  again.Load(Path());
  EXPECT_EQ(again.Text(), first);
  EXPECT_EQ(Read(), first);
}

TEST_F(SettingsDocumentTest, OnlyADirectChildNamedMainIsFound) {
  Write("<Root><Group><Main Port=\"1\"/></Group></Root>");
  doc_.Load(Path());
  EXPECT_FALSE(FirstChild(doc_.DocumentElement(), "Main"));
  EXPECT_FALSE(FirstChild(pugi::xml_node(), "Main"));
}

TEST_F(SettingsDocumentTest, AMissingFileCannotBeOpened) {
  try {
    doc_.Load(Path("absent.xml"));
    FAIL();
  } catch (const ESettingsError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + Path("absent.xml").toStdString());
  }
}

TEST_F(SettingsDocumentTest, AMalformedFileIsRefusedWithTheParsersWords) {
  Write("<Root><Main Port=\"3\"></Root>");
  try {
    doc_.Load(Path());
    FAIL();
  } catch (const ESettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("Start-end tags mismatch"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(doc_.DocumentElement());
}

TEST_F(SettingsDocumentTest, AFailedSaveLeavesTheOldFileWhole) {
  const std::string old_text = "<Root><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Root>";
  Write(old_text);
  doc_.Load(Path());
  SetAttribute(FirstChild(doc_.DocumentElement(), "Main"), "Port", "5");
  // A folder where the file should go cannot be replaced.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("cfg-dir.xml"));
  try {
    doc_.Save(Path("cfg-dir.xml"));
    FAIL();
  } catch (const ESettingsError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + Path("cfg-dir.xml").toStdString());
  }
  EXPECT_EQ(Read(), old_text);
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"cfg.xml"});
}

// Whatever the file holds beside the elements stands as it stood, and a saved file saves
// to the same bytes again.
TEST_F(SettingsDocumentTest, SavingTwiceGivesTheSameBytesAndKeepsWhatStandsBesideElements) {
  const char* inputs[] = {
      "<Orlenta>note<Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Orlenta>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE Orlenta>\n<?site north?>\n<Orlenta><Main Port=\"3\"/></Orlenta>",
      "<Orlenta>\n  <Main Port=\"3\"/>\n  tail <!-- c --> <![CDATA[x<y]]>\n  <Ports/>\n</Orlenta>",
      "<Orlenta><Main Port=\"3\"/><Note>a <b>bold</b> word</Note><?pi x?></Orlenta>",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    Write(input);
    doc_.Load(Path());
    SetAttribute(FirstChild(doc_.DocumentElement(), "Main"), "Port", "4");
    doc_.Save(Path());
    const std::string first = Read();
    for (int i = 0; i < 2; ++i) {
      TSettingsDocument again;
      again.Load(Path());
      again.Save(Path());
      EXPECT_EQ(Read(), first);
    }
    EXPECT_NE(first.find("Port=\"4\""), std::string::npos);
  }
  Write(inputs[0]);
  doc_.Load(Path());
  doc_.Save(Path());
  EXPECT_EQ(Read(), "<Orlenta>note<Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Orlenta>");
  Write(inputs[1]);
  doc_.Load(Path());
  doc_.Save(Path());
  EXPECT_EQ(Read(), "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Orlenta>\r\n<?site north?>\r\n<Orlenta>\r\n"
                    "\t<Main Port=\"3\"/>\r\n</Orlenta>");
}

// pugixml reads a file that declares Latin-1 as Latin-1: it is written back in it, not
// in UTF-8 under the same declaration.
TEST_F(SettingsDocumentTest, AFileDeclaredLatin1StaysLatin1) {
  Write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Orlenta><Main Port=\"3\"/><Note>caf\xE9</Note></Orlenta>");
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    TSettingsDocument doc;
    doc.Load(Path());
    EXPECT_EQ(std::string(doc.DocumentElement().child("Note").text().get()), "caf\xC3\xA9");
    doc.Save(Path());
    EXPECT_EQ(Read(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Orlenta>\r\n\t<Main Port=\"3\"/>\r\n"
                      "\t<Note>caf\xE9</Note>\r\n</Orlenta>");
  }
}

#ifdef Q_OS_UNIX

// Names in the scratch folder that are not settings files: a device like /dev/zero, a
// link to it, a pipe, a folder, a file beyond the size limit.
class NotASettingsFileTest : public SettingsDocumentTest {
 protected:
  // A character device like /dev/zero, made here: creating one needs root.
  bool MakeZeroDevice(const char* name) {
    return ::mknod(Path(name).toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
  }
  void Link(const char* target, const char* name) {
    ASSERT_EQ(::symlink(Path(target).toLocal8Bit().constData(), Path(name).toLocal8Bit().constData()), 0);
  }
  static bool IsCharDevice(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISCHR(st.st_mode);
  }
};

TEST_F(NotASettingsFileTest, IsRefusedAtLoadWithoutReadingIt) {
  ASSERT_EQ(::mkfifo(Path("fifo").toLocal8Bit().constData(), 0600), 0);
  Link("fifo", "link-to-fifo");
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
  Write(std::string(kLargestSettingsFile + 1, ' '), "big");
  std::vector<std::pair<const char*, const char*>> cases = {{"fifo", "not a regular file"},
                                                            {"link-to-fifo", "not a regular file"},
                                                            {"folder", "not a regular file"},
                                                            {"big", "larger than 1 MiB"}};
  if (MakeZeroDevice("zero")) {
    Link("zero", "link-to-zero");
    cases.push_back({"zero", "not a regular file"});
    cases.push_back({"link-to-zero", "not a regular file"});
  }
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    try {
      doc_.Load(Path(name));
      ADD_FAILURE() << "loaded";
    } catch (const ESettingsError& e) {
      EXPECT_EQ(std::string(e.what()), Path(name).toStdString() + ": " + why + "; it is not read");
    }
  }
}

TEST_F(NotASettingsFileTest, IsNeverReplacedBySaving) {
  Write("<Root><Main Port=\"3\"/></Root>");
  doc_.Load(Path());
  ASSERT_EQ(::mkfifo(Path("fifo").toLocal8Bit().constData(), 0600), 0);
  std::vector<const char*> names = {"fifo"};
  if (MakeZeroDevice("zero")) {
    Link("zero", "link-to-zero");
    names.push_back("zero");
    names.push_back("link-to-zero");
  }
  Link("absent", "dangling");
  names.push_back("dangling");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_THROW(doc_.Save(Path(name)), ESettingsError);
  }
  if (names.size() > 2) {
    EXPECT_TRUE(IsCharDevice(Path("zero")));
  }
  EXPECT_FALSE(QFileInfo::exists(Path("absent")));
}

TEST_F(NotASettingsFileTest, AReadOnlyFileIsNotReplacedEvenByRootAndOthersKeepTheirPermissions) {
  const std::string text = "<Root><Main Port=\"3\"/></Root>";
  Write(text);
  doc_.Load(Path());
  SetAttribute(FirstChild(doc_.DocumentElement(), "Main"), "Port", "5");
  ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  EXPECT_THROW(doc_.Save(Path()), ESettingsError);
  EXPECT_EQ(Read(), text);

  const auto private_mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  ASSERT_TRUE(QFile::setPermissions(Path(), private_mode));
  doc_.Save(Path());
  EXPECT_EQ(Read(), "<Root>\r\n\t<Main Port=\"5\"/>\r\n</Root>");
  // Owner, group and others; the "user" bits say what this process may do.
  constexpr int kModeBits = 0x7077;
  EXPECT_EQ(QFileInfo(Path()).permissions() & kModeBits, QFileDevice::Permissions(private_mode) & kModeBits);

  // Through a link the file it leads to is written, and the link stays a link.
  Link("cfg.xml", "link.xml");
  SetAttribute(FirstChild(doc_.DocumentElement(), "Main"), "Port", "6");
  doc_.Save(Path("link.xml"));
  EXPECT_TRUE(QFileInfo(Path("link.xml")).isSymLink());
  EXPECT_EQ(Read(), "<Root>\r\n\t<Main Port=\"6\"/>\r\n</Root>");
}

#endif

}  // namespace
