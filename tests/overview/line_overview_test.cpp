// "Обзор линии" through the real window against simulated meters: the rows as the line
// cycle fills them, a meter that falls silent and comes back, one of its parameters that
// does, the search adding what it finds, a double click handing a meter to the window,
// one talker on the line, the CSV recording, a port that will not open, and the list
// kept in cfg.xml. The meters are in memory and the window on a test's clock: minutes
// of a line pass in milliseconds, and every run sees the same exchanges in the same
// order, so that what is counted is counted exactly.
#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>

#include "overview/LineOverview.h"
#include "protocol/typeCMD.h"
#include "protocol/wire_time.h"
#include "service/ScanDialog.h"
#include "tests/service/clock_drive.h"
#include "tests/service/service_fixture.h"

using namespace orlenta;
using namespace orlenta::testing;
using namespace std::chrono_literals;

namespace {

using Rows = std::vector<std::vector<QString>>;

// Each takes three parameters, as the simulator's meters do, and parameter 1 is
// fixed, so that the row's text is known to the digit.
const std::vector<std::string> kThreeMeters = {"--address", "3", "--address", "17", "--address", "40"};

class LineOverviewTest : public ServiceTest {
 protected:
  TLineOverview& Open() {
    z_->ActionLineOverview->trigger();
    EXPECT_NE(z_->LineOverview(), nullptr);
    return *z_->LineOverview();
  }

  static QString Cell(const TLineOverview& o, int row, int column) {
    const QTableWidgetItem* item = o.Table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
  }

  static int RowOf(const TLineOverview& o, int address) {
    for (int r = 0; r < o.Table->rowCount(); ++r)
      if (Cell(o, r, TLineOverview::kAddress) == QString::number(address)) return r;
    return -1;
  }

  // The row's columns whose text is not in the palette's active colour.
  static std::vector<int> GreyedColumns(const TLineOverview& o, int row) {
    const QColor active = o.palette().color(QPalette::Active, QPalette::Text);
    std::vector<int> greyed;
    for (int c = 0; c < TLineOverview::kColumns; ++c)
      if (o.Table->item(row, c)->foreground().color() != active) greyed.push_back(c);
    return greyed;
  }

  static bool Greyed(const TLineOverview& o, int row) {
    return GreyedColumns(o, row).size() == static_cast<std::size_t>(TLineOverview::kColumns);
  }

  // Lets the line's time pass until the row's cell reads this text.
  bool CellIs(const TLineOverview& o, int row, int column, const QString& text, std::chrono::milliseconds limit) {
    return Until([&] { return Cell(o, row, column) == text; }, limit);
  }

  // The addresses asked since the mark, one entry per request taken.
  std::vector<int> AskedSince(std::size_t mark) const {
    std::vector<int> asked;
    for (const clitest::LoggedFrame& f : RequestsSince(mark)) asked.push_back(f.address);
    return asked;
  }

  // The value requests each parameter of the meter took since the mark, numbered from 1.
  std::array<int, 4> ValuesAskedSince(std::size_t mark, int address) const {
    std::array<int, 4> asked{};
    for (const clitest::LoggedFrame& f : RequestsSince(mark))
      if (f.address == address && f.command == "ReadValue" && !f.Payload().empty() && f.Payload()[0] <= 3)
        ++asked[f.Payload()[0]];
    return asked;
  }
};

// Runs of the same address made one: the order in which the cycle went from meter to meter.
std::vector<int> Turns(const std::vector<int>& asked) {
  std::vector<int> turns;
  for (int a : asked)
    if (turns.empty() || turns.back() != a) turns.push_back(a);
  return turns;
}

TEST_F(LineOverviewTest, IsTheLastEntryOfTheServiceMenuAfterASeparator) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  const QList<QAction*> actions = z_->ServiceMenu->actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_EQ(actions.back(), z_->ActionLineOverview);
  EXPECT_EQ(actions.back()->text(), "Обзор линии…");
  EXPECT_EQ(actions.back()->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());

  TLineOverview& o = Open();
  EXPECT_EQ(o.windowTitle(), "Обзор линии");
  EXPECT_TRUE(o.isVisible());
  std::vector<QString> headers;
  for (int c = 0; c < o.Table->columnCount(); ++c) headers.push_back(o.Table->horizontalHeaderItem(c)->text());
  EXPECT_EQ(headers, (std::vector<QString>{"Адрес", "Серийный №", "Пар.1", "Пар.2", "Пар.3", "Состояние", "Ответ, мс",
                                           "Ошибки", "Время"}));
  std::vector<QString> buttons;
  for (QPushButton* b : {o.PollButton, o.StopButton, o.FindButton, o.AddButton, o.RemoveButton, o.RecordButton})
    buttons.push_back(b->text());
  EXPECT_EQ(buttons, (std::vector<QString>{"Опрос", "Стоп", "Найти приборы…", "Добавить…", "Удалить",
                                           "Запись в CSV…"}));
  // Opened again, the same window.
  z_->ActionLineOverview->trigger();
  EXPECT_EQ(z_->LineOverview(), &o);
}

TEST_F(LineOverviewTest, RowsFillInTheCycleOrderWithTheMetersValuesAndUnits) {
  StartOnSimulatedLog(kThreeMeters);
  Sim("value 1 230.5 3");
  Sim("value 2 1.25 3");
  Sim("value 3 49.98 3");
  Sim("value 1 -12.5 17");
  Sim("set dp1 1 17");
  Sim("set params 2 40");
  Sim("value 1 7 40");
  Sim("set unit1 16 40");
  z_->Edit1->setText(QStringLiteral("0"));
  TLineOverview& o = Open();
  ASSERT_TRUE(o.AddMeters({3, 17, 40}));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(Cell(o, r, TLineOverview::kState), "не опрошен");
  const std::size_t mark = LogMark();
  QTest::mouseClick(o.PollButton, Qt::LeftButton);
  ASSERT_TRUE(o.Polling());
  EXPECT_TRUE(o.StopButton->isEnabled());
  ASSERT_TRUE(Until([&] { return !Cell(o, 2, TLineOverview::kTime).isEmpty(); }, 5s))
      << TableText(*o.Table)[2][5].toStdString();

  const Rows rows = TableText(*o.Table);
  // Address, serial, three parameters, state, errors; the response time and the time of
  // day vary.
  const auto fixed = [&](int r) {
    return std::vector<QString>{rows[r][0], rows[r][1], rows[r][2], rows[r][3], rows[r][4], rows[r][5], rows[r][7]};
  };
  EXPECT_EQ(fixed(0), (std::vector<QString>{"3", "12345", "230.5 В", "1.250 А", "49.98 Hz", "на связи", "0"}));
  EXPECT_EQ(fixed(1)[2], "-12.50 В");
  EXPECT_EQ(fixed(1)[5], "на связи");
  // Two parameters, the first in unit 16: the third stays empty.
  EXPECT_EQ(fixed(2), (std::vector<QString>{"40", "12347", "7.0 mkA", rows[2][3], "", "на связи", "0"}));
  for (int r = 0; r < 3; ++r) {
    EXPECT_FALSE(rows[r][6].isEmpty()) << r;
    EXPECT_TRUE(QTime::fromString(rows[r][8], QStringLiteral("HH:mm:ss")).isValid()) << rows[r][8].toStdString();
    EXPECT_FALSE(Greyed(o, r)) << r;
  }
  // Who each is, then the values, meter after meter in the list's order.
  const std::vector<int> turns = Turns(AskedSince(mark));
  ASSERT_GE(turns.size(), 3u);
  EXPECT_EQ(std::vector<int>(turns.begin(), turns.begin() + 3), (std::vector<int>{3, 17, 40}));
  for (std::size_t i = 3; i < turns.size(); ++i) EXPECT_EQ(turns[i], turns[i - 3]) << i;
  // Meter 40 was asked for two parameters only.
  for (const clitest::LoggedFrame& f : RequestsSince(mark))
    if (f.address == 40 && f.command == "ReadValue") {
      EXPECT_NE(f.Payload().at(0), 3);
    }

  // The traffic monitor's counters see the overview's exchanges like any other.
  EXPECT_GT(z_->Stats.Accepted(), 10u);
  QTest::mouseClick(o.StopButton, Qt::LeftButton);
  EXPECT_FALSE(o.Polling());
  ASSERT_TRUE(WaitIdle());
  const std::size_t stopped = LogMark();
  clock_->Advance(300ms);
  EXPECT_TRUE(RequestsSince(stopped).empty());
  EXPECT_TRUE(BoxTexts().empty());
}

// A meter that falls silent is "нет ответа" after three failures in a row, greyed with
// its last values; then it is asked once per retry period only, so the others go on at
// their pace; one good read brings it back.
TEST_F(LineOverviewTest, ASilentMeterGoesOfflineCostsTheOthersLittleAndComesBackAfterOneGoodRead) {
  StartOnSimulatedLog(kThreeMeters);
  z_->Edit1->setText(QStringLiteral("0"));
  TLineOverview& o = Open();
  o.AddMeters({3, 17, 40});
  QTest::mouseClick(o.PollButton, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return !Cell(o, 2, TLineOverview::kTime).isEmpty(); }, 5s));

  Sim("fault noreply address 17");
  ASSERT_TRUE(CellIs(o, 1, TLineOverview::kState, "нет ответа", 8s)) << Cell(o, 1, TLineOverview::kState).toStdString();
  EXPECT_EQ(Cell(o, 1, TLineOverview::kErrors), "3");
  EXPECT_TRUE(Greyed(o, 1));
  EXPECT_FALSE(Greyed(o, 0));
  // Its last good values stay, with their time, never refreshed while it is silent.
  EXPECT_NE(Cell(o, 1, TLineOverview::kParam1), "");
  const QString offline_value = Cell(o, 1, TLineOverview::kParam1);
  const QString offline_time = Cell(o, 1, TLineOverview::kTime);

  // Over eleven seconds, a retry period and a bit: the silent meter is asked once, its
  // retry a retry period after it went offline. The others meanwhile have the line to
  // themselves, their requests one after the other with no pause between (the pause is
  // 0): each follows the one before by the time of one exchange on the wire, a ReadValue
  // request and its reply at 9600 Bd and the meter's turnaround of 2 ms. They take turns
  // of three values, so neither is asked more than three times more than the other.
  const std::size_t mark = LogMark();
  clock_->Advance(11s);
  const std::vector<int> asked = AskedSince(mark);
  const auto times = [&](int address) { return std::count(asked.begin(), asked.end(), address); };
  EXPECT_EQ(times(17), 1);
  const auto exchange = std::chrono::duration_cast<std::chrono::microseconds>(
      WireTime(kCommands[ReadValue].ReqLen + kCommands[ReadValue].AnsLen, 9600) + 2ms);
  // The log's times are to the microsecond.
  const auto at = [](const clitest::LoggedFrame& f) {
    return std::chrono::microseconds(std::llround(std::stod(f.line) * 1e6));
  };
  const std::vector<clitest::LoggedFrame> requests = RequestsSince(mark);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    if (requests[i - 1].address == 17) continue;
    EXPECT_NEAR((at(requests[i]) - at(requests[i - 1])).count(), exchange.count(), 1) << requests[i].line;
  }
  // All but the silent meter's one request and the part of its time-out in the eleven
  // seconds went to the others.
  EXPECT_GE(times(3) + times(40), (11s - kReplyTimeout) / exchange - 1);
  EXPECT_LE(times(3) + times(40), 11s / exchange);
  EXPECT_NEAR(times(3), times(40), 3);
  EXPECT_EQ(Cell(o, 1, TLineOverview::kParam1), offline_value);
  EXPECT_EQ(Cell(o, 1, TLineOverview::kTime), offline_time);
  EXPECT_EQ(Cell(o, 1, TLineOverview::kState), "нет ответа");

  // Back with its next retry, at its first good read: who it is, asked once.
  const std::size_t cleared = LogMark();
  Sim("clear");
  ASSERT_TRUE(CellIs(o, 1, TLineOverview::kState, "на связи", 12s));
  const std::vector<clitest::LoggedFrame> since_clear = RequestsSince(cleared);
  EXPECT_EQ(std::count_if(since_clear.begin(), since_clear.end(),
                          [](const clitest::LoggedFrame& f) { return f.address == 17 && f.command == "ReadSerial"; }),
            1);
  EXPECT_FALSE(Greyed(o, 1));
  // No box for a silent meter: the overview tells it in its row.
  EXPECT_TRUE(BoxTexts().empty());
}

// A parameter that falls silent while its meter answers: after three failures in a row
// its cell alone is greyed with its last value, the row stays "на связи" and the meter's
// other values go on; it is asked once per retry period only, so it costs them one
// time-out a period; its next good read makes the cell normal again.
TEST_F(LineOverviewTest, ASilentParameterIsGreyedInItsCellAloneWhileItsMeterGoesOn) {
  StartOnSimulatedLog(kThreeMeters);
  Sim("value 2 1.25 17");
  z_->Edit1->setText(QStringLiteral("0"));
  TLineOverview& o = Open();
  o.AddMeters({3, 17, 40});
  QTest::mouseClick(o.PollButton, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return Cell(o, 1, TLineOverview::kParam2) == "1.250 А"; }, 5s))
      << Cell(o, 1, TLineOverview::kParam2).toStdString();
  ASSERT_TRUE(Until([&] { return !Cell(o, 2, TLineOverview::kTime).isEmpty(); }, 5s));

  Sim("fault noreply cmd ReadValue param 2 address 17");
  // What the meter would say now: a cell showing it would not be stale.
  Sim("value 2 2.5 17");
  ASSERT_TRUE(Until([&] { return !GreyedColumns(o, 1).empty(); }, 8s));
  EXPECT_EQ(GreyedColumns(o, 1), std::vector<int>{TLineOverview::kParam2});
  EXPECT_EQ(Cell(o, 1, TLineOverview::kErrors), "3");
  EXPECT_EQ(Cell(o, 1, TLineOverview::kState), "на связи");
  EXPECT_EQ(Cell(o, 1, TLineOverview::kParam2), "1.250 А");

  // Parameter 2 is asked again a retry period after each failure, that is every ten
  // seconds and a time-out: twice in 26 seconds. The meter's other parameters meanwhile
  // are asked as often as those of the other meters.
  const QString param1 = Cell(o, 1, TLineOverview::kParam1);
  const QString time = Cell(o, 1, TLineOverview::kTime);
  Sim("value 1 -7.5 17");
  const std::size_t mark = LogMark();
  clock_->Advance(26s);
  const std::array<int, 4> of17 = ValuesAskedSince(mark, 17);
  const std::array<int, 4> of3 = ValuesAskedSince(mark, 3);
  EXPECT_EQ(of17[2], 2);
  EXPECT_GT(of3[1], 50);
  for (int p : {1, 3}) EXPECT_NEAR(of17[p], of3[p], 1) << p;
  EXPECT_NE(Cell(o, 1, TLineOverview::kParam1), param1);
  EXPECT_NE(Cell(o, 1, TLineOverview::kTime), time);
  EXPECT_EQ(Cell(o, 1, TLineOverview::kParam2), "1.250 А");
  EXPECT_EQ(Cell(o, 1, TLineOverview::kState), "на связи");
  EXPECT_EQ(GreyedColumns(o, 1), std::vector<int>{TLineOverview::kParam2});
  for (int r : {0, 2}) EXPECT_TRUE(GreyedColumns(o, r).empty()) << r;

  Sim("clear");
  ASSERT_TRUE(Until([&] { return Cell(o, 1, TLineOverview::kParam2) == "2.500 А"; }, 12s));
  EXPECT_TRUE(GreyedColumns(o, 1).empty());
  EXPECT_EQ(Cell(o, 1, TLineOverview::kState), "на связи");
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(LineOverviewTest, TheSearchAddsTheMetersItFoundOnceEach) {
  StartOnSimulatedLog(kThreeMeters);
  TLineOverview& o = Open();
  o.AddMeters({17});
  ModalSteps steps;
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    d.ToEdit->setValue(45);
    d.TimeoutEdit->setValue(50);
    ClockDrive drive(*clock_);
    QTest::mouseClick(d.StartButton, Qt::LeftButton);
    d.reject();
  });
  o.FindButtonClick();
  ASSERT_EQ(steps.Left(), 0u);
  EXPECT_EQ(o.Meters(), (std::vector<std::uint16_t>{17, 3, 40}));
  EXPECT_EQ(z_->Settings.LineMeters, (std::vector<std::uint16_t>{17, 3, 40}));
  // A search that finds nothing new adds nothing.
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    d.ToEdit->setValue(20);
    d.TimeoutEdit->setValue(50);
    ClockDrive drive(*clock_);
    QTest::mouseClick(d.StartButton, Qt::LeftButton);
    d.reject();
  });
  o.FindButtonClick();
  EXPECT_EQ(o.Meters(), (std::vector<std::uint16_t>{17, 3, 40}));
  EXPECT_EQ(o.Table->rowCount(), 3);
}

TEST_F(LineOverviewTest, ADoubleClickHandsTheMeterToTheWindowsReadingsPage) {
  StartOnSimulatedLog(kThreeMeters);
  z_->PageControl1->setCurrentWidget(z_->TabPar);
  TLineOverview& o = Open();
  o.AddMeters({3, 17, 40});
  QTest::mouseClick(o.PollButton, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return !Cell(o, 1, TLineOverview::kTime).isEmpty(); }, 5s));
  DoubleClickRow(*o.Table, 1);
  EXPECT_FALSE(o.Polling());
  EXPECT_EQ(z_->EditAdr->text(), "17");
  EXPECT_EQ(z_->Query()->Adr, 17);
  EXPECT_EQ(z_->PageControl1->currentWidget(), z_->TabPok);
  // The window's own routes are back: its readings come from meter 17.
  ASSERT_TRUE(WaitIdle());
  const std::size_t mark = LogMark();
  z_->CheckBox1->setChecked(true);
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return z_->Label1->text() == "В"; }, 3s));
  z_->BitBtn2->click();
  const std::vector<int> asked = AskedSince(mark);
  ASSERT_FALSE(asked.empty());
  EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int a) { return a == 17; }));
  EXPECT_TRUE(BoxTexts().empty());
}

// One talker: the overview stops the window's readings before it polls, and each of
// the window's own exchanges stops the overview first, without a box.
TEST_F(LineOverviewTest, OnlyOneTalksOnTheLineAtATime) {
  StartOnSimulatedLog(kThreeMeters);
  z_->Edit1->setText(QStringLiteral("0"));
  SetAddress(40);
  TLineOverview& o = Open();
  o.AddMeters({3, 17});
  const auto poll_overview = [&] {
    QTest::mouseClick(o.PollButton, Qt::LeftButton);
    ASSERT_TRUE(o.Polling());
    ASSERT_TRUE(Until([&] { return Cell(o, 1, TLineOverview::kState) == "на связи"; }, 5s));
  };

  // The readings first, then the overview: the readings stop.
  z_->CheckBox1->setChecked(true);
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return z_->Label1->text() == "В"; }, 3s));
  poll_overview();
  clock_->Advance(200ms);
  std::size_t mark = LogMark();
  clock_->Advance(300ms);
  std::vector<int> asked = AskedSince(mark);
  ASSERT_FALSE(asked.empty());
  // The window polls meter 40, the overview 3 and 17: all the requests are the overview's.
  EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](int a) { return a == 40; }));

  // "Чтение показаний".
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(o.Polling());
  z_->BitBtn2->click();
  ASSERT_TRUE(WaitIdle());

  // A read of the "Параметры" page.
  poll_overview();
  z_->PageControl1->setCurrentWidget(z_->TabPar);
  EXPECT_TRUE(o.Polling());
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  EXPECT_FALSE(o.Polling());
  ASSERT_TRUE(WaitIdle());

  // A service entry of the menu: the search, closed at once.
  poll_overview();
  ModalSteps steps;
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    EXPECT_FALSE(o.Polling());
    d.reject();
  });
  z_->FindDevices();
  EXPECT_EQ(steps.Left(), 0u);
  EXPECT_FALSE(o.Polling());

  // Closing the overview.
  poll_overview();
  o.close();
  EXPECT_FALSE(o.Polling());
  ASSERT_TRUE(WaitIdle());
  mark = LogMark();
  clock_->Advance(300ms);
  EXPECT_TRUE(RequestsSince(mark).empty());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(LineOverviewTest, RecordsEveryValueOfEveryMeterIntoOneFileAsItComes) {
  StartOnSimulatedLog(kThreeMeters);
  Sim("value 1 230.5 3");
  Sim("value 1 12 17");
  z_->Edit1->setText(QStringLiteral("0"));
  TLineOverview& o = Open();
  o.AddMeters({3, 17});
  const QString file = dir_.filePath(QStringLiteral("line.csv"));
  o.StartRecording(file);
  EXPECT_EQ(o.RecordButton->text(), "Остановить запись");
  QTest::mouseClick(o.PollButton, Qt::LeftButton);
  // Read while the recording goes on: nothing waits in a buffer. Both meters' three
  // values and the header.
  QStringList lines;
  ASSERT_TRUE(Until(
      [&] {
        QFile csv(file);
        if (!csv.open(QIODevice::ReadOnly)) return false;
        lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.size() >= 7;
      },
      5s));
  EXPECT_EQ(lines[0], "time,address,param,value,unit");
  QStringList first_of_3, first_of_17;
  for (const QString& line : lines.mid(1)) {
    const QStringList f = line.split(QLatin1Char(','));
    ASSERT_EQ(f.size(), 5) << line.toStdString();
    EXPECT_TRUE(QDateTime::fromString(f[0], Qt::ISODateWithMs).isValid()) << line.toStdString();
    if (f[1] == "3" && f[2] == "1" && first_of_3.isEmpty()) first_of_3 = f;
    if (f[1] == "17" && f[2] == "1" && first_of_17.isEmpty()) first_of_17 = f;
  }
  ASSERT_FALSE(first_of_3.isEmpty());
  ASSERT_FALSE(first_of_17.isEmpty());
  EXPECT_EQ(first_of_3.mid(3), (QStringList{"230.5", "В"}));
  EXPECT_EQ(first_of_17.mid(3), (QStringList{"12.0", "В"}));
  QTest::mouseClick(o.RecordButton, Qt::LeftButton);
  EXPECT_FALSE(o.Recording());
  EXPECT_EQ(o.RecordButton->text(), "Запись в CSV…");
}

// The converter unplugged before the first request: the device is not there.
TEST_F(LineOverviewTest, APortThatWillNotOpenStopsThePollingWithTheReason) {
  StartOnSimulatedLog({"--address", "5"});
  Sim("hangup");
  TLineOverview& o = Open();
  o.AddMeters({5});
  boxes_.SetAnswer(QMessageBox::Ok);
  QTest::mouseClick(o.PollButton, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return !BoxTexts().empty() && !o.Polling(); }, 3s));
  EXPECT_TRUE(BoxTexts().front().contains(QStringLiteral("the device does not exist"))) << BoxTexts().front().toStdString();
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(Cell(o, 0, TLineOverview::kState), "не опрошен");
}

TEST_F(LineOverviewTest, AddsAndRemovesMetersAndGoesOnPollingTheNewList) {
  StartOnSimulatedLog(kThreeMeters);
  z_->Edit1->setText(QStringLiteral("0"));
  TLineOverview& o = Open();
  EXPECT_FALSE(o.PollButton->isEnabled());
  EXPECT_FALSE(o.AddMeters({}));
  ModalSteps steps;
  steps.Then<QInputDialog>([](QInputDialog& d) {
    d.setIntValue(3);
    d.accept();
  });
  o.AddButtonClick();
  EXPECT_EQ(o.Meters(), (std::vector<std::uint16_t>{3}));
  // The same address again: told, not added.
  steps.Then<QInputDialog>([](QInputDialog& d) {
    d.setIntValue(3);
    d.accept();
  });
  o.AddButtonClick();
  EXPECT_EQ(o.Meters(), (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(BoxTexts().back().trimmed(), "Прибор 3 уже есть в списке");

  o.AddMeters({17, 40});
  QTest::mouseClick(o.PollButton, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return Cell(o, 2, TLineOverview::kState) == "на связи"; }, 5s));
  o.Table->selectRow(1);
  QTest::mouseClick(o.RemoveButton, Qt::LeftButton);
  EXPECT_EQ(o.Meters(), (std::vector<std::uint16_t>{3, 40}));
  EXPECT_TRUE(o.Polling());
  clock_->Advance(100ms);
  const std::size_t mark = LogMark();
  clock_->Advance(300ms);
  const std::vector<int> asked = AskedSince(mark);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), 17), 0);
  EXPECT_GT(std::count(asked.begin(), asked.end(), 40), 0);
}

// cfg.xml: the list in an element of its own after the root's other children, written
// only once the overview has been used, and read back at the next start.
TEST_F(LineOverviewTest, TheListIsKeptInCfgXmlOnlyOnceTheOverviewWasUsed) {
  const std::string untouched =
      "<?xml version=\"1.0\"?>\r\n<Cfg>\r\n\t<Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/>\r\n</Cfg>";
  // On the meters in memory, with the settings file the test wrote.
  clock_ = std::make_unique<TManualClock>();
  line_ = std::make_unique<TSimulatedLine>(*clock_, kThreeMeters);
  WriteCfg(untouched);
  StartProgram();
  ASSERT_TRUE(CloseProgram());
  EXPECT_EQ(ReadFile(), untouched);

  StartProgram();
  Open().AddMeters({5, 7});
  ASSERT_TRUE(CloseProgram());
  EXPECT_EQ(ReadFile(), "<?xml version=\"1.0\"?>\r\n<Cfg>\r\n\t<Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/>\r\n"
                        "\t<Line>\r\n\t\t<Meter Address=\"5\"/>\r\n\t\t<Meter Address=\"7\"/>\r\n\t</Line>\r\n</Cfg>");

  StartProgram();
  EXPECT_EQ(Open().Meters(), (std::vector<std::uint16_t>{5, 7}));
  z_->LineOverview()->Table->selectRow(0);
  z_->LineOverview()->RemoveButtonClick();
  ASSERT_TRUE(CloseProgram());
  EXPECT_EQ(ReadFile(), "<?xml version=\"1.0\"?>\r\n<Cfg>\r\n\t<Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/>\r\n"
                        "\t<Line>\r\n\t\t<Meter Address=\"7\"/>\r\n\t</Line>\r\n</Cfg>");
}

}  // namespace
