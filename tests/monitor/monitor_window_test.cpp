// The traffic monitor through the real window against the simulated meter: the rows of
// a read, a silent meter, a damaged and a cut-short reply, a late reply after "Стоп",
// and the counters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QTest>

#include "app/main.h"
#include "config/ParamsPage.h"
#include "monitor/MonitorWindow.h"
#include "tests/support/app_fixture.h"

using namespace orlenta;
using orlenta::testing::RunUntil;

namespace {

class MonitorTest : public orlenta::testing::AppFixture {
 protected:
  // Goes through the tool button as a user would. It may be called again while the monitor is
  // open, since a second opening gives the same window.
  TMonitorWindow& OpenMonitor() {
    QTest::mouseClick(z_->ToolButton5, Qt::LeftButton);
    return *z_->Monitor();
  }

  // Reads the log and not the window's table, so a test can look at rows without opening the
  // monitor.
  QStringList Row(int row) const { return RowCells(z_->TrafficLog.Row(row)); }
  int Rows() const { return z_->TrafficLog.rowCount(); }
  // Waits for at least n rows while events run. It does not show that no more will come.
  bool WaitRows(int n, int timeout_ms = 3000) { return RunUntil([&] { return Rows() >= n; }, timeout_ms); }
};

TEST_F(MonitorTest, OpensBesideTheWindowAndAgainOnlyRaises) {
  StartOnSim();
  TMonitorWindow& monitor = OpenMonitor();
  EXPECT_TRUE(monitor.isVisible());
  EXPECT_EQ(monitor.windowTitle(), "Монитор обмена");
  // Not modal: the main window must go on taking clicks while the monitor shows their traffic.
  EXPECT_FALSE(monitor.isModal());
  monitor.hide();
  QTest::keyClick(z_.get(), Qt::Key_M, Qt::ControlModifier);
  // The same address means that the hidden window was shown again, not a second one made, so its
  // state is kept.
  EXPECT_EQ(z_->Monitor(), &monitor);
  EXPECT_TRUE(monitor.isVisible());
}

TEST_F(MonitorTest, AReadGivesItsRequestAndItsReplyRows) {
  StartOnSim();
  OpenMonitor();
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);  // serial number
  ASSERT_TRUE(WaitRows(2));
  // The first cell, the time of day, is left out because it differs from run to run. The request
  // goes to address 0, the two zero bytes in front.
  EXPECT_EQ(Row(0).mid(1, 4), (QStringList{"→", "0", "ReadSerial", "00 00 44 71 F3"}));
  EXPECT_EQ(Row(1)[1], "←");
  EXPECT_EQ(Row(1)[5], "ок");
  EXPECT_FALSE(Row(1)[6].isEmpty());  // the response time
  EXPECT_EQ(z_->Stats.Requests(), 1u);
  EXPECT_EQ(z_->Stats.Accepted(), 1u);
  // The decoded view of the selected reply names its fields.
  TMonitorWindow& monitor = *z_->Monitor();
  monitor.Table->selectRow(1);
  // Only the beginning is compared: the lines after it hold the meter's data and CRC.
  EXPECT_TRUE(monitor.Decoded->toPlainText().startsWith("адрес: 0\nкод: 44 (ReadSerial)"))
      << monitor.Decoded->toPlainText().toStdString();
  // Copying gives the selected row as a tab-separated line, the same text that a saved log holds.
  QTest::keyClick(&monitor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), RowLine(z_->TrafficLog.Row(1)));
}

struct FaultCase {
  const char* fault;
  const char* outcome;
};

class MonitorFaults : public MonitorTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MonitorFaults, EndWithTheirOutcomeAndTheirCounter) {
  StartOnSim();
  // The fault holds for one reply only, so it must be set before the click that sends the request.
  Sim(std::string("fault ") + GetParam().fault + " next 1");
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  // The monitor has not been opened yet: the log and the counters work without its window.
  ASSERT_TRUE(WaitRows(2));
  EXPECT_EQ(Row(1)[5], QString::fromUtf8(GetParam().outcome));
  EXPECT_EQ(z_->Stats.Accepted(), 0u);
  // The sum of the three is 1, so the failure was counted once and in one counter; the words in
  // the row tell which kind it was.
  EXPECT_EQ(z_->Stats.NoAnswer() + z_->Stats.ChecksumErrors() + z_->Stats.Incomplete(), 1u);
  EXPECT_TRUE(OpenMonitor().CountersText().contains("Запросов: 1")) << OpenMonitor().CountersText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, MonitorFaults,
                         ::testing::Values(FaultCase{"noreply", "нет ответа"}, FaultCase{"crc", "ошибка CRC"},
                                           FaultCase{"short 3", "неполный ответ"}));

TEST_F(MonitorTest, ALateReplyAfterStopShowsAsBytesOutsideAnExchange) {
  StartOnSim();
  // 300 ms leave time to press "Стоп" while the request is still on the line.
  Sim("fault delay 300 next 1");
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  z_->BitBtn2Click();  // "Стоп"
  // Searches all rows for the mark instead of naming one, as the test does not fix how many rows
  // stand between the request and the late bytes.
  ASSERT_TRUE(RunUntil([&] {
    for (int r = 0; r < Rows(); ++r)
      if (Row(r)[1] == "?") return true;
    return false;
  }, 3000));
  EXPECT_EQ(Row(0)[1], "→");
}

TEST_F(MonitorTest, PauseStopsTheRowsButNotTheCounters) {
  StartOnSim();
  TMonitorWindow& monitor = OpenMonitor();
  monitor.PauseButton->click();
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  // Waits on the counter because no row will come to wait for. Once the reply is counted, an empty
  // table shows the pause at work and not a reply still on its way.
  ASSERT_TRUE(RunUntil([&] { return z_->Stats.Accepted() == 1; }, 3000));
  EXPECT_EQ(Rows(), 0);
  monitor.PauseButton->click();
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(WaitRows(2));
  // The two buttons are separate: this one clears the counters, and ClearButton below empties the
  // table.
  monitor.ResetButton->click();
  EXPECT_EQ(z_->Stats.Requests(), 0u);
  monitor.ClearButton->click();
  EXPECT_EQ(Rows(), 0);
}


// The monitor's place and column widths between runs, in cfg.xml's element Monitor.
class MonitorPlaceTest : public MonitorTest {
 protected:
  // Spelled exactly as the program writes it, attribute order included, so whole files can be
  // compared as text.
  static constexpr const char* kMain = "<Main Port=\"3\" Baud=\"9600\" Pause=\"100\" Site=\"4\"/>";

  // Closing comes first, as the settings are on file only after it. Both objects are then
  // destroyed, so that what the new start knows can come from the file alone. A failed ASSERT here
  // leaves only this helper, and the calling test goes on.
  void Restart() {
    ASSERT_TRUE(CloseProgram());
    form_.reset();
    z_.reset();
    StartProgram();
  }
};

TEST_F(MonitorPlaceTest, ThePlaceAndTheColumnsComeBackAtTheNextStart) {
  WriteCfg(std::string("<Cfg>") + kMain + "</Cfg>");
  StartProgram();
  TMonitorWindow& monitor = OpenMonitor();
  monitor.resize(640, 420);
  monitor.move(120, 90);
  monitor.Table->setColumnWidth(TTrafficLog::Bytes, 333);
  // The widths are read back from the window, since only the Bytes column was set and the others
  // have whatever width they opened with. They are joined by commas, as the file holds them.
  std::string columns;
  for (int w : monitor.ColumnWidths()) columns += (columns.empty() ? "" : ",") + std::to_string(w);
  Restart();

  // Main keeps its attributes as they stood; the monitor has an element of its own.
  EXPECT_EQ(ReadFile(),
            std::string("<Cfg>\r\n\t") + kMain +
                "\r\n\t<Monitor X=\"120\" Y=\"90\" Width=\"640\" Height=\"420\" Columns=\"" + columns +
                "\"/>\r\n</Cfg>");
  // Fetched anew, because Restart destroyed the program object that the first reference came from.
  TMonitorWindow& again = OpenMonitor();
  EXPECT_EQ(again.pos(), QPoint(120, 90));
  EXPECT_EQ(again.size(), QSize(640, 420));
  EXPECT_EQ(again.Table->columnWidth(TTrafficLog::Bytes), 333);
}

TEST_F(MonitorPlaceTest, AFileOfSomeoneWhoNeverOpenedTheMonitorStaysAsItWas) {
  // The place is unreadable and carries a foreign attribute, Note. As the monitor is not opened in
  // this run, closing must neither repair the element nor drop what it does not know.
  const std::string kept = std::string("<Cfg>\r\n\t") + kMain +
                           "\r\n\t<Monitor X=\"bad\" Y=\"1\" Width=\"2\" Height=\"3\" Columns=\"\" Note=\"mine\"/>\r\n</Cfg>";
  WriteCfg(kept);
  StartProgram();
  ASSERT_TRUE(CloseProgram());
  EXPECT_EQ(ReadFile(), kept);
}

// A place that cannot be used opens the monitor where it opens the first time.
TEST_F(MonitorPlaceTest, AnUnusablePlaceIsPassedOver) {
  // In turn: a width of zero, a column that is no number, missing attributes, and an X beyond the
  // range of a 32-bit int. One bad value spoils the whole place; the good ones beside it are not
  // used either.
  const char* places[] = {
      "<Monitor X=\"1\" Y=\"2\" Width=\"0\" Height=\"300\" Columns=\"\"/>",
      "<Monitor X=\"1\" Y=\"2\" Width=\"300\" Height=\"300\" Columns=\"10,x\"/>",
      "<Monitor X=\"1\" Y=\"2\" Width=\"300\"/>",
      "<Monitor X=\"99999999999\" Y=\"2\" Width=\"300\" Height=\"300\" Columns=\"\"/>",
  };
  WriteCfg(std::string("<Cfg>") + kMain + "</Cfg>");
  StartProgram();
  // Taken with no Monitor element in the file, this is the size that every refused place must lead
  // back to.
  const QSize first_size = OpenMonitor().size();
  for (const char* place : places) {
    SCOPED_TRACE(place);
    // The program is closed before the file is written. The monitor was open in the round before,
    // so closing saves its place and would overwrite the case under test.
    ASSERT_TRUE(CloseProgram());
    form_.reset();
    z_.reset();
    WriteCfg(std::string("<Cfg>") + kMain + place + "</Cfg>");
    StartProgram();
    EXPECT_FALSE(z_->Settings.MonitorPlace.has_value());
    EXPECT_EQ(OpenMonitor().size(), first_size);
  }
}

TEST_F(MonitorPlaceTest, APlaceOffEveryScreenIsPulledBackOntoOne) {
  WriteCfg(std::string("<Cfg>") + kMain +
           "<Monitor X=\"50000\" Y=\"-40000\" Width=\"90000\" Height=\"300\" Columns=\"\"/></Cfg>");
  StartProgram();
  TMonitorWindow& monitor = OpenMonitor();
  const QRect screen = monitor.screen()->availableGeometry();
  // Its corner on the screen and no wider than it: the user can reach its title bar.
  EXPECT_TRUE(screen.contains(monitor.pos())) << monitor.x() << "," << monitor.y();
  // The width of 90000 is cut to the screen, while the height of 300 below is kept: each side is
  // limited on its own.
  EXPECT_LE(monitor.width(), screen.width());
  EXPECT_EQ(monitor.height(), 300);
}

}  // namespace
