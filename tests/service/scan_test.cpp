// "Поиск приборов" through the window: the meters of a simulated line found at their
// scattered addresses and at their own speed, a double click taking one into the
// window, a silent line that opens no box, and a scan stopped half way. The meters are
// in memory and the window on a test's clock: a scan runs whole under the click of
// "Начать", in nested event loops, with the clock driven meanwhile (ClockDrive), so
// that its minutes of time-outs pass in milliseconds and in the same order every run.
#include <chrono>
#include <functional>
#include <numeric>

#include "link/FineTimer.h"
#include "service/ScanDialog.h"
#include "tests/service/clock_drive.h"
#include "tests/service/service_fixture.h"

using namespace orlenta;
using namespace orlenta::testing;
using namespace std::chrono_literals;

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
    for (const clitest::LoggedFrame& f : clitest::LoggedFrames(SimTraffic().substr(mark)))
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
  StartOnSimulatedLog({"--baud", "4800", "--address", "3", "--address", "17", "--address", "40"});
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
    // Derived from the slowest speed ticked; 50 ms is enough for the request, the
    // meter's turnaround and the first bytes of its reply, at 4800 too.
    EXPECT_EQ(d.TimeoutEdit->value(), ScanTimeout(4800).count());
    d.TimeoutEdit->setValue(50);
    ClockDrive drive(*clock_);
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
  StartOnSimulatedLog({"--address", "200"});
  ModalSteps steps;
  Rows found{{"not run"}};
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    d.ToEdit->setValue(20);
    Speed(d, 2400)->setChecked(true);
    d.TimeoutEdit->setValue(20);
    ClockDrive drive(*clock_);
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
  StartOnSimulatedLog({});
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
  // Pressed while an address is on the line, its reply awaited; else between two
  // addresses, as the progress bar shows the tenth one done.
  bool during_exchange;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StoppedScan : public ScanTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedScan, AsksNoFurtherAddress) {
  const StopCase& c = GetParam();
  StartOnSimulatedLog({"--address", "5"});
  ModalSteps steps;
  int pressed_at = -1;
  bool pressed_on_the_line = false;
  QString left_when_pressed;
  int done = -1;
  bool running = true;
  bool open = false;
  std::size_t answers = 0;
  std::chrono::nanoseconds elapsed{-1};
  steps.Then<TScanDialog>([&](TScanDialog& d) {
    // The whole range would take 248 * 50 ms, twelve seconds.
    d.TimeoutEdit->setValue(50);
    const auto press = [&] {
      pressed_at = d.ProgressBar->value();
      pressed_on_the_line = z_->Link.Timer_Out.isActive();
      left_when_pressed = d.TimeLeftLabel->text();
      QTest::mouseClick(d.*c.button, Qt::LeftButton);
    };
    // Looked at every 5 ms of the line's time, as a user's hand comes at any moment.
    TFineTimer watch(*clock_);
    watch.setInterval(5);
    QObject::connect(&watch, &TFineTimer::timeout, [&] {
      if (pressed_at >= 0) return;
      if (d.ProgressBar->value() >= 10)
        press();
      else
        watch.start();
    });
    if (c.during_exchange) watch.start();
    const QMetaObject::Connection between =
        QObject::connect(d.ProgressBar, &QProgressBar::valueChanged, [&](int value) {
          if (!c.during_exchange && pressed_at < 0 && value == 10) press();
        });
    const TSteadyTime started = clock_->Now();
    {
      ClockDrive drive(*clock_);
      QTest::mouseClick(d.StartButton, Qt::LeftButton);
    }
    elapsed = clock_->Now() - started;
    QObject::disconnect(between);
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

  ASSERT_EQ(pressed_at, 10);
  EXPECT_EQ(pressed_on_the_line, c.during_exchange);
  // The time left from the pace so far on the line's clock, under 50 ms an address:
  // eleven seconds for the 238 or so still to ask.
  EXPECT_EQ(left_when_pressed, "Осталось 11 с");
  // The address on the line when the button was pressed is the last one asked; between
  // two, the one done is.
  EXPECT_EQ(done, c.during_exchange ? pressed_at + 1 : pressed_at);
  EXPECT_EQ(static_cast<int>(Asked().size()), done);
  // The time of those asked and no more: 50 ms of silence after each request but the
  // one meter 5 answered, sooner; one address more would have cost 50 ms more.
  EXPECT_GT(elapsed, (done - 1) * 50ms);
  EXPECT_LT(elapsed, done * 50ms);
  EXPECT_FALSE(running);
  EXPECT_EQ(open, c.stays_open);
  EXPECT_EQ(answers, 1u);
  EXPECT_EQ(z_->EditAdr->text(), "0");
  EXPECT_EQ(z_->Query()->Adr, 0);
  EXPECT_EQ(z_->Link.ComPort.Baud(), 9600);
  EXPECT_TRUE(boxes_.Seen().empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, StoppedScan,
                         ::testing::Values(StopCase{"Stop", &TScanDialog::StopButton, true, true},
                                           StopCase{"Close", &TScanDialog::CloseButton, false, true},
                                           StopCase{"StopBetweenAddresses", &TScanDialog::StopButton, true, false},
                                           StopCase{"CloseBetweenAddresses", &TScanDialog::CloseButton, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
