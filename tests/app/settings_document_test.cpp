// cfg.xml through the settings document, on real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "app/SettingsDocument.h"

using namespace orlenta;

namespace {

// Runs the settings document against real files in a temporary folder. A test writes raw text,
// loads it into doc_, in some cases edits attributes of Main, then saves and compares the exact
// bytes on disk. GoogleTest builds a new fixture object for each test, so the folder and the
// document start out empty each time. Failures arrive as ESettingsError, and the tests check both
// its text and the state left behind in memory or on disk.
class SettingsDocumentTest : public ::testing::Test {
 protected:
  QString Path(const char* name = "cfg.xml") const { return dir_.filePath(name); }

  void Write(const std::string& text, const char* name = "cfg.xml") const {
    // The file object closes at the end of the function, so the text is on disk before the test
    // calls Load.
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
  }

  std::string Read(const char* name = "cfg.xml") const {
    QFile f(Path(name));
    // A file that cannot be opened gives a marker instead of empty text, so it cannot be mistaken
    // for an empty file.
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
  // The text comes back as written, leading zero included; nothing turns it into a number.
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

TEST_F(SettingsDocumentTest, MissingAttributesAreAppendedInOrder) {
  Write("<Root><Main/></Root>");
  doc_.Load(Path());
  pugi::xml_node main = FirstChild(doc_.DocumentElement(), "Main");
  // Reading an absent attribute yields empty text or the given default and does not create it: the
  // saved element holds just the three set below.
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
  // An empty node is accepted as the parent and gives an empty node back, so a lookup on a
  // document without a root needs no check first.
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
  // After a refused load the document has no root element, not a half-read tree.
  EXPECT_FALSE(doc_.DocumentElement());
}

TEST_F(SettingsDocumentTest, AFailedSaveLeavesTheOldFileWhole) {
  const std::string old_text = "<Root><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Root>";
  Write(old_text);
  doc_.Load(Path());
  // The change lives in memory alone; the comparison with old_text shows that it does not reach
  // cfg.xml.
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

}  // namespace
