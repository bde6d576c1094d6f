// "Поиск приборов" through the window: the meters of a simulated line found at their
// scattered addresses and at their own speed, a double click taking one into the
// window, a silent line that opens no box, and a scan stopped half way.
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <numeric>

#include "service/ScanDialog.h"
#include "tests/service/service_fixture.h"

using namespace orlenta;
using namespace orlenta::testing;

namespace {

using Rows = std::vector<std::vector<QString>>;

class ScanTest : public ServiceTest {
 protected:
  static QCheckBox* Speed(TScanDialog& d, int baud) {
    return d.findChild<QCheckBox*>(QStringLiteral("Speed%1").arg(baud));
  }

  // The addresses asked for their serial number since the mark, heard or not.
  std::vector<int> Asked(std::size_t mark = 0) const {
    std::vector<int> asked;
    for (const clitest::LoggedFrame& f : clitest::LoggedFrames(sim_.ErrorText().substr(mark)))
      if (f.received && f.command == "ReadSerial") asked.push_back(f.address);
    return asked;
  }
};

std::vector<int> Range(int from, int to) {
  std::vector<int> all(static_cast<std::size_t>(to - from + 1));
  std::iota(all.begin(), all.end(), from);
  return all;
}

TEST_F(ScanTest, FindsTheMetersAtTheirSpeedAndADoubleClickTakesOne) {
  StartOnLog({"--baud", "4800", "--address", "3", "--address", "17", "--address", "40"});
  ModalSteps steps;
  Rows found;
  std::vector<QString> speeds;
  std::vector<bool> ticked;
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Поиск приборов");
    EXPECT_EQ(d.FromEdit->value(), 0);
    EXPECT_EQ(d.ToEdit->value(), 247);
    for (QCheckBox* box : d.SpeedBoxes()) {
      speeds.push_back(box->text());
      ticked.push_back(box->isChecked());
    }
    EXPECT_EQ(d.TimeoutEdit->value(), ScanTimeout(9600).count());
    d.ToEdit->setValue(41);
    Speed(d, 4800)->setChecked(true);
    // Derived from the slowest speed ticked; a pseudo-terminal answers at once.
    EXPECT_EQ(d.TimeoutEdit->value(), ScanTimeout(4800).count());
    d.TimeoutEdit->setValue(50);
    QTest::mouseClick(d.StartButton, Qt::LeftButton);
    EXPECT_EQ(d.ProgressBar->value(), 2 * 42);
    EXPECT_EQ(d.ProgressBar->maximum(), 2 * 42);
    found = TableText(*d.AnswersTable);
    DoubleClickRow(*d.AnswersTable, 1);
  });
  z_->FindDevices();
  ASSERT_EQ(steps.Left(), 0u);

  EXPECT_EQ(speeds, (std::vector<QString>{"1200", "2400", "4800", "9600"}));
  EXPECT_EQ(ticked, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(found, (Rows{{"3", "4800", "12345", "2024", "3"},
                         {"17", "4800", "12346", "2024", "3"},
                         {"40", "4800", "12347", "2024", "3"}}));
  // At 9600 the meters heard nothing; at 4800 every address was asked once.
  EXPECT_EQ(Asked(), Range(0, 41));

  EXPECT_EQ(z_->EditAdr->text(), "17");
  EXPECT_EQ(z_->Query()->Adr, 17);
  EXPECT_EQ(z_->Settings.BaudRate, 4800);
  EXPECT_EQ(z_->Link.ComPort.Baud(), 4800);
  EXPECT_TRUE(boxes_.Seen().empty());

  // The window goes on with the meter chosen, and keeps its speed for the next run.
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(z_->TabPar->Edit3->text(), "12346");
  EXPECT_TRUE(boxes_.Seen().empty());
  ASSERT_TRUE(CloseProgram());
  EXPECT_NE(ReadFile().find("Baud=\"4800\""), std::string::npos) << ReadFile();
}

TEST_F(ScanTest, ASilentLineOpensNoBoxAndTheWindowGetsItsLineBack) {
  StartOnLog({"--address", "200"});
  ModalSteps steps;
  Rows found{{"not run"}};
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    d.ToEdit->setValue(20);
    Speed(d, 2400)->setChecked(true);
    d.TimeoutEdit->setValue(20);
    QTest::mouseClick(d.StartButton, Qt::LeftButton);
    found = TableText(*d.AnswersTable);
    EXPECT_EQ(d.TimeLeftLabel->text(), "Найдено: 0");
    QTest::mouseClick(d.CloseButton, Qt::LeftButton);
  });
  z_->FindDevices();
  ASSERT_EQ(steps.Left(), 0u);
  EXPECT_EQ(found, Rows{});
  EXPECT_EQ(Asked(), Range(0, 20));
  EXPECT_TRUE(boxes_.Seen().empty());
  // Nothing chosen: the device number, the speed and the time-out are as they were.
  EXPECT_EQ(z_->EditAdr->text(), "0");
  EXPECT_EQ(z_->Query()->Adr, 0);
  EXPECT_EQ(z_->Link.ComPort.Baud(), 9600);
  EXPECT_EQ(z_->Link.Timer_Out.interval(), 1000);

  // The window's boxes and fields hear of its own requests again.
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"Прибор не отвечает "});
  SetAddress(200);
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(z_->TabPar->Edit3->text(), "12345");
  EXPECT_EQ(boxes_.Seen().size(), 1u);
}

struct RefusedPlan {
  const char* name;
  std::function<void(TScanDialog&)> edit;
  const char* said;
};

void PrintTo(const RefusedPlan& c, std::ostream* out) { *out << c.name; }

class RefusedPlans : public ScanTest, public ::testing::WithParamInterface<RefusedPlan> {};

TEST_P(RefusedPlans, SayWhyAndAskNobody) {
  const RefusedPlan& c = GetParam();
  StartOnLog({});
  ModalSteps steps;
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    c.edit(d);
    QTest::mouseClick(d.StartButton, Qt::LeftButton);
    EXPECT_TRUE(d.StartButton->isEnabled());
    d.reject();
  });
  z_->FindDevices();
  ASSERT_EQ(steps.Left(), 0u);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8(c.said) + " "});
  EXPECT_EQ(Asked(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Fields, RefusedPlans,
                         ::testing::Values(RefusedPlan{"NoSpeed",
                                                       [](TScanDialog& d) {
                                                         for (QCheckBox* box : d.SpeedBoxes()) box->setChecked(false);
                                                       },
                                                       "Не выбрана скорость"},
                                           RefusedPlan{"Backwards",
                                                       [](TScanDialog& d) {
                                                         d.FromEdit->setValue(9);
                                                         d.ToEdit->setValue(3);
                                                       },
                                                       "Неверно задан диапазон адресов"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
  const char* name;
  QPushButton* TScanDialog::*button;
  bool stays_open;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StoppedScan : public ScanTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedScan, AsksNoFurtherAddress) {
  const StopCase& c = GetParam();
  StartOnLog({"--address", "5"});
  ModalSteps steps;
  int pressed_at = -1;
  int done = -1;
  bool running = true;
  bool open = false;
  std::size_t answers = 0;
  qint64 elapsed_ms = -1;
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    // The whole range would take 248 * 50 ms, twelve seconds.
    d.TimeoutEdit->setValue(50);
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (pressed_at >= 0 || d.ProgressBar->value() < 10) return;
      pressed_at = d.ProgressBar->value();
      QTest::mouseClick(d.*c.button, Qt::LeftButton);
    });
    watch.start();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(d.StartButton, Qt::LeftButton);
    elapsed_ms = clock.elapsed();
    done = d.ProgressBar->value();
    running = d.Running();
    open = d.isVisible();
    answers = d.Answers().size();
    if (open) {
      EXPECT_TRUE(d.StartButton->isEnabled());
      EXPECT_FALSE(d.StopButton->isEnabled());
      d.reject();
    }
  });
  z_->FindDevices();
  ASSERT_EQ(steps.Left(), 0u);

  ASSERT_GE(pressed_at, 10);
  // The address on the line when the button was pressed is the last one asked.
  EXPECT_GE(done, pressed_at);
  EXPECT_LE(done, pressed_at + 1);
  EXPECT_EQ(static_cast<int>(Asked().size()), done);
  EXPECT_LT(elapsed_ms, 5000);
  EXPECT_FALSE(running);
  EXPECT_EQ(open, c.stays_open);
  EXPECT_EQ(answers, 1u);
  EXPECT_EQ(z_->EditAdr->text(), "0");
  EXPECT_EQ(z_->Query()->Adr, 0);
  EXPECT_EQ(z_->Link.ComPort.Baud(), 9600);
  EXPECT_TRUE(boxes_.Seen().empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, StoppedScan,
                         ::testing::Values(StopCase{"Stop", &TScanDialog::StopButton, true},
                                           StopCase{"Close", &TScanDialog::CloseButton, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
