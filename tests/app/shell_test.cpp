// The main window, start-up and shutdown with a real cfg.xml, navigation, the device
// number, stop traffic and the port dialog: real widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <functional>
#include <string>
#include <vector>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "app/Unit1.h"
#include "app/main.h"
#include "config/ParamsPage.h"
#include "tests/support/app_fixture.h"

using namespace orlenta;
using orlenta::testing::BoxWatcher;
using orlenta::testing::RunUntil;

namespace {

// Drives the whole program through its widgets. A test writes cfg.xml, starts the program, acts on
// the window or the port dialog, closes it and compares the file, the link's state and the texts
// of the message boxes. The order matters: the settings are read at start-up and written back
// while closing, so the file has to be in place before StartProgram and is compared after
// CloseProgram. Tests that need traffic run against a simulated device.
class ShellTest : public orlenta::testing::AppFixture {};

// Keeps a window from ever hearing that it was activated.
struct ActivationEater : QObject {
  // Counts the swallowed events, so the test can prove that activation was attempted and held
  // back.
  int eaten = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    // Returning false passes an event on to the window; true ends its delivery, so activation
    // alone is lost.
    if (e->type() != QEvent::WindowActivate) return false;
    ++eaten;
    return true;
  }
};

TEST_F(ShellTest, StartUpAppliesTheSettingsAndShutdownWritesThemBack) {
  WriteCfg("<?xml version=\"1.0\"?>\n<!-- site 4 -->\n<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"0250\" Site=\"4\"/>"
           "<Ports><Port Number=\"3\" Device=\"/dev/ttyUSB0\"/></Ports></Cfg>");
  StartProgram();
  EXPECT_TRUE(boxes_.Seen().empty());
  EXPECT_EQ(z_->Link.ComPort.ComNumber(), 3);
  EXPECT_EQ(z_->Link.ComPort.Baud(), 9600);
  EXPECT_EQ(z_->Link.ComPort.Ports().DeviceFor(3), "/dev/ttyUSB0");
  // The pause passes through a number on its way to the field, so "0250" shows as 250.
  EXPECT_EQ(z_->Edit1->text(), "250");
  EXPECT_FALSE(z_->Link.ComPort.IsOpen());  // opened by the first request only

  z_->Edit1->setText("300");
  ASSERT_TRUE(CloseProgram());
  // Comment, device list and the Site attribute survive, though the program changes just the
  // pause; the layout becomes that of the settings document.
  EXPECT_EQ(ReadFile(),
            "<?xml version=\"1.0\"?>\r\n<!-- site 4 -->\r\n<Cfg>\r\n"
            "\t<Main Port=\"3\" Baud=\"9600\" Pause=\"300\" Site=\"4\"/>\r\n"
            "\t<Ports>\r\n\t\t<Port Number=\"3\" Device=\"/dev/ttyUSB0\"/>\r\n\t</Ports>\r\n</Cfg>");
}

TEST_F(ShellTest, StartUpRunsAtTheFirstActivationOnly) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  // A second run of start-up would show as another query object, or as 100 from the file in place
  // of 777.
  TQuery* first = z_->Query();
  z_->Edit1->setText("777");
  QApplication::setActiveWindow(nullptr);
  z_->activateWindow();
  QApplication::processEvents();
  // The condition never holds, so this just lets events run until the limit is used up.
  RunUntil([] { return false; }, 100);
  EXPECT_EQ(z_->Query(), first);
  EXPECT_EQ(z_->Edit1->text(), "777");
}

TEST_F(ShellTest, StartUpRunsWhenTheWindowIsShownEvenIfNothingActivatesIt) {
  sim_.Start({});
  WriteCfgForSim();
  MakeProgram();
  // As on a display without a window manager: the window is never activated.
  ActivationEater eater;
  z_->installEventFilter(&eater);
  z_->show();
  // A click that comes in once the window is on the screen finds the link set up.
  QMetaObject::invokeMethod(z_->TabPar->BitBtn3, &QPushButton::click, Qt::QueuedConnection);
  // The wait ends on a value or on a message box, so a failure shows at once instead of after the
  // full limit.
  ASSERT_TRUE(RunUntil([&] { return !z_->TabPar->Edit2->text().isEmpty() || !boxes_.Seen().empty(); }, 3000));
  // The streamed part runs only if the check fails, and then the list has a first element.
  EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front().toStdString();
  EXPECT_EQ(z_->TabPar->Edit2->text(), "0");
  EXPECT_TRUE(z_->Started());
  EXPECT_GT(eater.eaten, 0);  // the platform did try: the filter is what kept it off
}

TEST_F(ShellTest, AMissingPauseIsReportedAndTheFileIsWholeAfterClosing) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"4800\"/></Cfg>");
  StartProgram();
  // The absent attribute reads as empty text, which is no integer.
  ASSERT_EQ(BoxTexts(), std::vector<QString>{"'' is not a valid integer value."});
  EXPECT_EQ(boxes_.Seen()[0].title, "ORLENTA");
  // Port 3 and baud 4800 are valid in the file, yet neither is applied: one bad value holds back
  // the whole set.
  EXPECT_EQ(z_->Link.ComPort.ComNumber(), 7);  // the port is left as it was
  EXPECT_EQ(z_->Link.ComPort.Baud(), 9600);
  EXPECT_EQ(z_->Edit1->text(), "100");
  ASSERT_TRUE(CloseProgram());
  // Closing adds the pause from the edit field but keeps the file's own port and baud, not the 7
  // and 9600 the link was using.
  EXPECT_EQ(ReadFile(), "<Cfg>\r\n\t<Main Port=\"3\" Baud=\"4800\" Pause=\"100\"/>\r\n</Cfg>");
}

TEST_F(ShellTest, WithoutAFileTheToolStillStartsAndWritesANewOne) {
  StartProgram();
  ASSERT_EQ(BoxTexts(), std::vector<QString>{"Cannot open file cfg.xml."});
  EXPECT_EQ(z_->Link.ComPort.ComNumber(), 7);
  EXPECT_EQ(z_->Link.ComPort.Baud(), 9600);
  EXPECT_NE(z_->Query(), nullptr);  // the device link works all the same
  ASSERT_TRUE(CloseProgram());
  // With no document loaded, a new one is made from the values in force: the link's port and speed
  // and the pause in the field.
  EXPECT_EQ(ReadFile(), "<?xml version=\"1.0\"?>\r\n<Orlenta>\r\n\t<Main Port=\"7\" Baud=\"9600\" Pause=\"100\"/>\r\n</Orlenta>");
  // There was no earlier file, so no backup appears.
  EXPECT_EQ(ReadFile("cfg.xml.bak"), "<missing>");
}

TEST_F(ShellTest, AnUnreadableFileIsKeptAsBackupBeforeANewOneIsWritten) {
  // Main is opened but not closed, so the parser meets the end tag of Cfg and reports a mismatch.
  const std::string broken = "<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"></Cfg>";
  WriteCfg(broken);
  StartProgram();
  ASSERT_EQ(boxes_.Seen().size(), 1u);
  EXPECT_TRUE(boxes_.Seen()[0].text.contains("mismatch")) << boxes_.Seen()[0].text.toStdString();
  ASSERT_TRUE(CloseProgram());
  EXPECT_EQ(ReadFile("cfg.xml.bak"), broken);
  EXPECT_NE(ReadFile().find("<Main Port=\"7\" Baud=\"9600\" Pause=\"100\"/>"), std::string::npos);
}

TEST_F(ShellTest, AFileWithoutMainIsReportedAndKept) {
  // This file is well-formed, but without Main it is handled like an unreadable one: a message at
  // start-up and a backup of the old text at closing.
  WriteCfg("<Cfg><Other/></Cfg>");
  StartProgram();
  ASSERT_EQ(boxes_.Seen().size(), 1u);
  EXPECT_TRUE(boxes_.Seen()[0].text.contains("Main"));
  ASSERT_TRUE(CloseProgram());
  EXPECT_EQ(ReadFile("cfg.xml.bak"), "<Cfg><Other/></Cfg>");
}

TEST_F(ShellTest, APauseThatIsNoNumberRefusesTheCloseUntilCorrected) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  z_->Edit1->setText("12a");
  EXPECT_FALSE(CloseProgram());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"'12a' is not a valid integer value."});
  // The file still has its one-line layout, which shows that the refused close wrote nothing; the
  // later close rewrites it in the fixed layout.
  EXPECT_EQ(ReadFile(), "<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  z_->Edit1->setText("120");
  EXPECT_TRUE(CloseProgram());
  EXPECT_EQ(ReadFile(), "<Cfg>\r\n\t<Main Port=\"3\" Baud=\"9600\" Pause=\"120\"/>\r\n</Cfg>");
}

TEST_F(ShellTest, AFileThatCannotBeWrittenLetsTheUserRetryOrClose) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  // cfg.xml becomes a folder: it can no longer be replaced.
  ASSERT_TRUE(QFile::remove("cfg.xml"));
  ASSERT_TRUE(QDir().mkdir("cfg.xml"));
  // The answer and the action are set before closing, because the box comes up inside
  // CloseProgram.
  boxes_.SetAnswer(QMessageBox::Retry);
  // Seeing the box, the user makes room and retries: the file is written and the
  // window closes.
  boxes_.OnBox([](const orlenta::testing::SeenBox&) { QDir().rmdir("cfg.xml"); });
  EXPECT_TRUE(CloseProgram());
  // A single message proves that the second attempt went through without another box.
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"Cannot create file cfg.xml."});
  EXPECT_EQ(ReadFile(), "<Cfg>\r\n\t<Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/>\r\n</Cfg>");
}

TEST_F(ShellTest, AFileThatCannotBeWrittenCanBeLeftBehind) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  ASSERT_TRUE(QFile::remove("cfg.xml"));
  ASSERT_TRUE(QDir().mkdir("cfg.xml"));
  // With this answer the window closes even though nothing was saved.
  boxes_.SetAnswer(QMessageBox::Close);
  EXPECT_TRUE(CloseProgram());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"Cannot create file cfg.xml."});
}

#ifdef Q_OS_UNIX
// cfg.xml that is a pipe, or a link to a device like /dev/zero: start-up says why it is
// not read and does not block; closing does not replace it, and says so in the box that
// lets the user retry or close.
TEST_F(ShellTest, ASettingsFileThatIsNoFileIsNeitherReadNorReplaced) {
  // Each maker puts something other than a regular file at cfg.xml and returns false if the system
  // does not allow it.
  std::vector<std::function<bool()>> makers = {[] { return ::mkfifo("cfg.xml", 0600) == 0; },
                                               [] {
                                                 return ::mknod("zero", S_IFCHR | 0666, makedev(1, 5)) == 0 &&
                                                        ::symlink("zero", "cfg.xml") == 0;
                                               }};
  for (std::size_t i = 0; i < makers.size(); ++i) {
    SCOPED_TRACE(i);
    // Clears what the previous round left; for a link this removes the link and not the thing it
    // points to.
    QFile::remove("cfg.xml");
    if (!makers[i]()) {
      // Only the second maker may fail; a failure of the first ends the test.
      ASSERT_EQ(i, 1u) << "a pipe can always be made";
      continue;  // a device needs root
    }
    boxes_.SetAnswer(QMessageBox::Ok);
    // The watcher keeps its messages across rounds, so the counts are relative: each round adds
    // one box at start-up and one at closing.
    const std::size_t seen = BoxTexts().size();
    StartProgram();
    ASSERT_EQ(BoxTexts().size(), seen + 1);
    EXPECT_EQ(BoxTexts().back(), "cfg.xml: not a regular file; it is not read.");
    boxes_.SetAnswer(QMessageBox::Close);
    EXPECT_TRUE(CloseProgram());
    ASSERT_EQ(BoxTexts().size(), seen + 2);
    EXPECT_EQ(BoxTexts().back(), "Cannot create file cfg.xml.");
    struct stat st {};
    // stat follows a link, so in the second round it reports the device. Had closing replaced
    // cfg.xml with an ordinary file, the check below would fail.
    ASSERT_EQ(::stat("cfg.xml", &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_FALSE(QFile::exists("cfg.xml.bak"));
    // Both windows are destroyed so that the next round starts a new program.
    form_.reset();
    z_.reset();
  }
}
#endif

TEST_F(ShellTest, TheServiceButtonOpensTheMenuOfTools) {
  // The menu exists as soon as the window is made, so no settings and no start-up are needed.
  MakeProgram();
  EXPECT_EQ(z_->ToolButton6->menu(), z_->ServiceMenu);
  QStringList entries;
  // Separators are left out, so the test fixes the order of the entries but not their grouping.
  for (const QAction* action : z_->ServiceMenu->actions())
    if (!action->isSeparator()) entries << action->text();
  EXPECT_EQ(entries, (QStringList{"График показаний", "Запись в CSV…", "Поиск приборов…",
                                  "Сохранить конфигурацию прибора…", "Записать конфигурацию в прибор…",
                                  "Обзор линии…"}));
  EXPECT_EQ(z_->ActionTrend->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
  EXPECT_EQ(z_->ActionLineOverview->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
}

TEST_F(ShellTest, ToolBarSwitchesTheTablessPages) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  EXPECT_EQ(z_->windowTitle(), "ORLENTA");
  EXPECT_EQ(z_->PageControl1->currentWidget(), static_cast<QWidget*>(z_->TabPar));
  QTest::mouseClick(z_->ToolButton1, Qt::LeftButton);
  EXPECT_EQ(z_->PageControl1->currentWidget(), z_->TabPok);
  QTest::mouseClick(z_->ToolButton4, Qt::LeftButton);  // "Помощь" does nothing
  EXPECT_EQ(z_->PageControl1->currentWidget(), z_->TabPok);
  QTest::mouseClick(z_->ToolButton2, Qt::LeftButton);
  EXPECT_EQ(z_->PageControl1->currentWidget(), static_cast<QWidget*>(z_->TabPar));
  EXPECT_TRUE(boxes_.Seen().empty());
  // Other tests depend on this: a click on the tool bar must not take the focus from an edit field
  // and so commit its text.
  for (QToolButton* b : {z_->ToolButton1, z_->ToolButton2, z_->ToolButton3, z_->ToolButton4})
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->text().toStdString();
}

struct AddressCase {
  const char* text;
  // Sixteen bits wide, so larger or negative numbers wrap: 70000 - 65536 = 4464 and -1 becomes
  // 65535. A leading $ marks a hexadecimal number, so $FF is 255.
  std::uint16_t adr;
};

class DeviceNumber : public ShellTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(DeviceNumber, IsTakenWhenTheFieldLosesTheFocus) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  z_->EditAdr->setFocus();
  z_->EditAdr->setText(QString::fromLatin1(GetParam().text));
  // A tool-bar button does not take the focus, so the number is not taken yet.
  QTest::mouseClick(z_->ToolButton1, Qt::LeftButton);
  EXPECT_EQ(z_->Query()->Adr, 0);
  // Moving the focus to another field is what commits the number; until then the address stays 0.
  z_->Edit1->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(z_->Query()->Adr, GetParam().adr);
}

INSTANTIATE_TEST_SUITE_P(Texts, DeviceNumber,
                         ::testing::Values(AddressCase{"300", 300}, AddressCase{"70000", 4464},
                                           AddressCase{"$FF", 255}, AddressCase{"-1", 65535}));

TEST_F(ShellTest, ADeviceNumberThatIsNoNumberKeepsTheAddress) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  z_->EditAdr->setFocus();
  z_->EditAdr->setText("12");
  // Leaving the field the first time stores 12, so the test can tell a kept address from one reset
  // to 0.
  z_->Edit1->setFocus();
  z_->EditAdr->setFocus();
  z_->EditAdr->setText("abc");
  z_->Edit1->setFocus();
  // Waits until the box has both appeared and gone, so its text is recorded and no dialog is left
  // open for the checks.
  ASSERT_TRUE(RunUntil([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 2000));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"'abc' is not a valid integer value."});
  EXPECT_EQ(z_->Query()->Adr, 12);
}

TEST_F(ShellTest, TheDeviceNumberHeadsTheFrameOnTheWire) {
  StartOnSim({"--address", "300"});
  z_->EditAdr->setFocus();
  z_->EditAdr->setText("300");
  z_->Edit1->setFocus();
  // Cleared first, so the bytes awaited below can come only from a new reply.
  z_->Link.RxFrame.fill(0);
  z_->Query()->SetCommand(ReadAddress);
  z_->Query()->Send();
  // The address goes out low byte first: 300 is 0x012C, so 0x2C comes before 0x01.
  EXPECT_EQ(z_->Query()->TxFrame[0], 0x2C);
  EXPECT_EQ(z_->Query()->TxFrame[1], 0x01);
  // Only device 300 answers, with its own address at the head of the reply.
  ASSERT_TRUE(RunUntil([&] { return z_->Link.RxFrame[0] == 0x2C && z_->Link.RxFrame[1] == 0x01; }, 2000));
  EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(ShellTest, StopTrafficEndsTheWaitAndThePause) {
  StartOnSim({"--fault", "noreply"});
  z_->Query()->SetCommand(ReadAddress);
  z_->Query()->Send();
  // Started by hand so that both timers run at once: the wait for an answer and the pause before a
  // repeat.
  z_->TimerRepeat.start(500);
  ASSERT_TRUE(z_->Link.Timer_Out.isActive());
  int stops = 0;
  QObject::connect(z_.get(), &Tz::TrafficStopped, [&] { ++stops; });
  // Switches the page first; the last check shows that stopping the traffic does not move away
  // from it.
  z_->ToolButton1Click();
  QTest::mouseClick(z_->BitBtn2, Qt::LeftButton);
  EXPECT_FALSE(z_->TimerRepeat.isActive());
  EXPECT_FALSE(z_->Link.Timer_Out.isActive());
  // One click gives one signal, even though two timers were stopped.
  EXPECT_EQ(stops, 1);
  // Leaves time for a wait that was not really ended to run out and show its box.
  RunUntil([] { return false; }, 1500);
  EXPECT_TRUE(boxes_.Seen().empty());  // no "no answer" for the dropped request
  EXPECT_EQ(z_->PageControl1->currentWidget(), z_->TabPok);
}

// Runs "Настройка" and lets act work in the dialog while it is shown.
template <typename Act>
void WithPortDialog(Tz& z, TForm1& form, Act act) {
  // The timer has to be set before the click, because the click does not return until the dialog
  // has closed. For the same reason act must close the dialog itself, and the captured references
  // stay valid while it runs.
  QTimer::singleShot(50, [&] {
    ASSERT_TRUE(form.isVisible());
    act();
  });
  QTest::mouseClick(z.ToolButton3, Qt::LeftButton);
}

TEST_F(ShellTest, PortDialogShowsTheSettingsAndAppliesAPickedPortAndSpeed) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  WithPortDialog(*z_, *form_, [&] {
    EXPECT_EQ(form_->ComboBox1->currentText(), "COM3");
    EXPECT_EQ(form_->ComboBox2->currentText(), "9600");
    // The port list starts at COM1, so index 1 is port 2; index 2 of the speed list is 4800.
    form_->ComboBox1->setCurrentIndex(1);
    form_->ComboBox2->setCurrentIndex(2);
    form_->close();
  });
  EXPECT_FALSE(form_->isVisible());
  // The choice reaches the settings and the open program's link as soon as the dialog closes, and
  // the file only when the program does.
  EXPECT_EQ(z_->Settings.PortNum, 2);
  EXPECT_EQ(z_->Settings.BaudRate, 4800);
  EXPECT_EQ(z_->Link.ComPort.ComNumber(), 2);
  EXPECT_EQ(z_->Link.ComPort.Baud(), 4800);
  ASSERT_TRUE(CloseProgram());
  EXPECT_EQ(ReadFile(), "<Cfg>\r\n\t<Main Port=\"2\" Baud=\"4800\" Pause=\"100\"/>\r\n</Cfg>");
}

TEST_F(ShellTest, PortDialogTakesATypedSpeedAndKeepsAPortBeyondTheList) {
  WriteCfg("<Cfg><Main Port=\"12\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  WithPortDialog(*z_, *form_, [&] {
    // A port outside the list is still shown, and it stays 12 if nothing is picked.
    EXPECT_EQ(form_->ComboBox1->currentText(), "COM12");
    form_->ComboBox2->setEditText("19200");
    // Leaving this way applies the typed speed just as closing does; it does not cancel.
    form_->reject();  // the Esc key
  });
  EXPECT_EQ(z_->Settings.PortNum, 12);
  EXPECT_EQ(z_->Settings.BaudRate, 19200);
  EXPECT_EQ(z_->Link.ComPort.Baud(), 19200);
}

TEST_F(ShellTest, PortDialogRefusesAnEmptySpeedAndStaysOpen) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  // Kept outside act because the dialog is closed by the time it is checked.
  bool stayed_open = false;
  WithPortDialog(*z_, *form_, [&] {
    // Index 4 is port 5. The choice outlives the refused close and is applied with the corrected
    // speed.
    form_->ComboBox1->setCurrentIndex(4);
    form_->ComboBox2->setEditText("");
    form_->close();
    RunUntil([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 2000);
    stayed_open = form_->isVisible();
    // A valid speed lets the second close through; without it the dialog would stay open and the
    // click that opened it would not return.
    form_->ComboBox2->setEditText("2400");
    form_->close();
  });
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"'' is not a valid integer value."});
  EXPECT_EQ(z_->Settings.PortNum, 5);
  EXPECT_EQ(z_->Settings.BaudRate, 2400);
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(ShellTest, PortDialogWithoutLoadedSettingsShowsComZero) {
  StartProgram();  // no cfg.xml
  WithPortDialog(*z_, *form_, [&] {
    // Without a file the settings hold zeros, while the link itself stands at port 7 and 9600.
    EXPECT_EQ(form_->ComboBox1->currentText(), "COM0");
    EXPECT_EQ(form_->ComboBox2->currentText(), "0");
    form_->ComboBox2->setEditText("9600");
    form_->close();
  });
  // Closing the dialog passes on the port from the settings, so the link goes from 7 to 0 although
  // only the speed was edited.
  EXPECT_EQ(z_->Link.ComPort.ComNumber(), 0);
}

}  // namespace
