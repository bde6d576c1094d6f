// The readings cycle through the real window against the simulated device: the order
// of requests, the pause, restarts, every kind of stop, late replies, and the rows. The
// device is in memory and the program on a test's clock (AppFixture's
// StartOnSimulatedLine): the pauses and time-outs pass as the test lets them, and every
// run sees the same order of events.
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/ParamsPage.h"
#include "protocol/typeCMD.h"
#include "tests/support/app_fixture.h"

using namespace orlenta;
using namespace std::chrono_literals;

namespace {

// One request as the simulated device logged it.
struct Seen {
  double at;            // seconds since the simulator started, on the line's clock
  std::string command;  // "ReadValue"
  int param;            // the payload's first byte, -1 when there is none
  int address;          // the device addressed

  // Time and address are left out, so an expected list can hold zeros for them; tests that care
  // about either check the field itself.
  bool operator==(const Seen& o) const { return command == o.command && param == o.param; }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) { return out << s.command << " " << s.param; }

class ReadingsCycleTest : public orlenta::testing::AppFixture {
 public:
  // Lets this much time pass on the line's clock, as a user would at the window.
  void LetPass(std::chrono::milliseconds span) { clock_->Advance(span); }

 protected:
  void StartCycle(std::vector<std::string> sim_args, std::initializer_list<int> ticked, const char* pause = "100") {
    sim_args.push_back("-v");
    StartOnSimulatedLine(sim_args);
    z_->ToolButton1Click();
    z_->Edit1->setText(pause);
    z_->CheckBox1->setChecked(false);
    for (int n : ticked) (n == 1 ? z_->CheckBox1 : n == 2 ? z_->CheckBox2 : z_->CheckBox3)->setChecked(true);
  }

  // The requests the device has received so far.
  std::vector<Seen> Requests() const {
    std::vector<Seen> seen;
    std::istringstream log(SimTraffic());
    for (std::string line; std::getline(log, line);) {
      std::istringstream words(line);
      double at = 0;
      std::string direction;
      if (!(words >> at >> direction) || direction != "RX") continue;
      std::vector<int> bytes;
      for (std::string word; words >> word && word != "|";) bytes.push_back(std::stoi(word, nullptr, 16));
      std::string command, to;
      int address = -1;
      words >> command >> to >> address;
      seen.push_back({at, command, bytes.size() >= 6 ? bytes[3] : -1, address});
    }
    return seen;
  }

  bool WaitRequests(std::size_t n, std::chrono::milliseconds limit = 5s) {
    return Until([&] { return Requests().size() >= n; }, limit);
  }

  static std::vector<Seen> Expect(std::initializer_list<std::pair<const char*, int>> list) {
    std::vector<Seen> out;
    for (auto [c, p] : list) out.push_back({0, c, p, 0});
    return out;
  }

  // The row's five characters, sign first, with a "." after a digit whose point is lit.
  std::string RowText(int row) const {
    // Rows are numbered from 1 here and stored from 0. A blank row gives five spaces; "-12.34" is
    // the sign, then 1, 2 with its point lit, 3 and 4.
    const TReadingRowControls& r = z_->TabPok->Rows.Rows[row - 1];
    std::string text(1, r.Sign->Value());
    for (TDigit* d : r.Positions) {
      text += d->Value();
      if (d->Bars().Contains(brPoint)) text += '.';
    }
    return text;
  }

  // Stops traffic with "Стоп" and lets whatever was on the line settle.
  void PressStop() {
    QTest::mouseClick(z_->BitBtn2, Qt::LeftButton);
    Until([] { return false; }, 300ms);
  }
};

TEST_F(ReadingsCycleTest, FirstAndThirdParameter) {
  StartCycle({}, {1, 3});
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitRequests(6));
  PressStop();
  std::vector<Seen> seen = Requests();
  seen.resize(6);
  EXPECT_EQ(seen, Expect({{"ReadParamInfo", 1}, {"ReadParamInfo", 3}, {"ReadValue", 1}, {"ReadValue", 3},
                          {"ReadValue", 1}, {"ReadValue", 3}}));
  EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(ReadingsCycleTest, OnlyTheSecondParameterLeavesTheOtherRowsBlank) {
  StartCycle({}, {2});
  Sim("value 2 1.5");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitRequests(4));
  PressStop();
  std::vector<Seen> seen = Requests();
  seen.resize(4);
  EXPECT_EQ(seen, Expect({{"ReadParamInfo", 2}, {"ReadValue", 2}, {"ReadValue", 2}, {"ReadValue", 2}}));
  EXPECT_EQ(RowText(1), "     ");
  EXPECT_EQ(RowText(3), "     ");
  EXPECT_EQ(z_->Label1->text(), "");
  EXPECT_EQ(z_->Label3->text(), "");
  EXPECT_EQ(z_->Label2->text(), "А");     // the simulator's parameter 2 is in amperes
  EXPECT_EQ(RowText(2), " 1.500");        // with its decimal-point code 0
}

TEST_F(ReadingsCycleTest, AllThreeParametersShowSignsPointsAndUnits) {
  StartCycle({}, {1, 2, 3});
  Sim("set dp1 1");
  Sim("value 1 -12.34");
  Sim("set unit3 14");
  Sim("set dp3 3");
  Sim("value 3 2.5");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitRequests(9));
  PressStop();
  std::vector<Seen> seen = Requests();
  seen.resize(9);
  EXPECT_EQ(seen, Expect({{"ReadParamInfo", 1}, {"ReadParamInfo", 2}, {"ReadParamInfo", 3}, {"ReadValue", 1},
                          {"ReadValue", 2}, {"ReadValue", 3}, {"ReadValue", 1}, {"ReadValue", 2}, {"ReadValue", 3}}));
  EXPECT_EQ(RowText(1), "-12.34");
  EXPECT_EQ(z_->Label1->text(), "В");
  EXPECT_EQ(RowText(3), "    3.");  // halves go up
  EXPECT_EQ(z_->Label3->text(), "C");
}

TEST_F(ReadingsCycleTest, ThePauseIsReadAnewForEveryValue) {
  StartCycle({}, {1}, "400");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitRequests(3));
  z_->Edit1->setText("0");  // no pause at all: the cycle runs on, it does not freeze
  ASSERT_TRUE(WaitRequests(12, 3s));
  PressStop();
  const std::vector<Seen> seen = Requests();
  EXPECT_GE(seen[2].at - seen[1].at, 0.38);   // the first pause
  EXPECT_LT(seen[11].at - seen[10].at, 0.2);  // after the change
}

// The pause counts from the reply, not from the end of drawing the value: the row is
// drawn while the line already rests.
TEST_F(ReadingsCycleTest, ThePauseIsAlreadyRunningWhileTheValueIsDrawn) {
  StartCycle({}, {1, 2}, "300");
  std::vector<bool> pausing;
  QObject::connect(z_.get(), &Tz::ValueShown, [&] { pausing.push_back(z_->TimerRepeat.isActive()); });
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return pausing.size() >= 2; }, 3s));
  PressStop();
  EXPECT_EQ(pausing, std::vector<bool>(pausing.size(), true));
  EXPECT_EQ(z_->TimerRepeat.interval(), 300);
}

// With no pause at all the next value request is already on the line while a value is
// drawn, for the next ticked parameter, in the cycle's order.
TEST_F(ReadingsCycleTest, WithNoPauseTheNextRequestGoesOutBeforeTheValueIsDrawn) {
  StartCycle({}, {1, 3}, "0");
  std::vector<std::pair<int, int>> drawn_and_asked;  // the row drawn, the parameter then asked for
  QObject::connect(z_.get(), &Tz::ValueShown, [&](std::uint8_t row) {
    const bool value_request = z_->Query()->TxFrame[2] == kCommands[ReadValue].Code;
    drawn_and_asked.emplace_back(row, value_request ? z_->Query()->TxFrame[3] : -1);
  });
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return drawn_and_asked.size() >= 4; }, 3s));
  PressStop();
  drawn_and_asked.resize(4);
  EXPECT_EQ(drawn_and_asked, (std::vector<std::pair<int, int>>{{1, 3}, {3, 1}, {1, 3}, {3, 1}}));
}

TEST_F(ReadingsCycleTest, RestartDuringAPauseBlanksTheRowsAndReadsTheCharacteristicsAgain) {
  StartCycle({}, {1}, "1500");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitRequests(2));
  ASSERT_TRUE(Until([&] { return z_->TimerRepeat.isActive(); }, 2s));
  Sim("value 1 7");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitRequests(4));
  Until([] { return false; }, 1700ms);  // the tick that was due finds the cycle restarted
  PressStop();
  std::vector<Seen> seen = Requests();
  seen.resize(5);
  EXPECT_EQ(seen, Expect({{"ReadParamInfo", 1}, {"ReadValue", 1}, {"ReadParamInfo", 1}, {"ReadValue", 1},
                          {"ReadValue", 1}}));
  EXPECT_EQ(RowText(1), "   7.0");
}

struct StopCase {
  const char* name;
  std::function<void(ReadingsCycleTest&, Tz&)> stop;
};

class Stops : public ReadingsCycleTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stops, LeaveTheCycleStandingAndTheRowsAsTheyWere) {
  StartCycle({}, {1}, "300");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return z_->TimerRepeat.isActive(); }, 3s));
  const std::string shown = RowText(1);
  GetParam().stop(*this, *z_);
  Until([&] { return !boxes_.BoxOpen(); }, 3s);
  const std::size_t after_stop = Requests().size();
  Until([] { return false; }, 1500ms);
  EXPECT_EQ(Requests().size(), after_stop);
  EXPECT_EQ(z_->Poller->Mode, kModeIdle);
  EXPECT_EQ(RowText(1), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Stops,
    ::testing::Values(StopCase{"Stop", [](auto&, Tz& z) { QTest::mouseClick(z.BitBtn2, Qt::LeftButton); }},
                      StopCase{"Parameters", [](auto&, Tz& z) { QTest::mouseClick(z.ToolButton2, Qt::LeftButton); }},
                      StopCase{"Setup",
                               [](ReadingsCycleTest& test, Tz& z) {
                                 // The dialog is open for 100 ms of the line's time.
                                 QTimer::singleShot(0, [&test] {
                                   test.LetPass(100ms);
                                   QApplication::activeModalWidget()->close();
                                 });
                                 QTest::mouseClick(z.ToolButton3, Qt::LeftButton);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingsCycleTest, AMissingReplyStopsTheCycleAndItsLateReplyChangesNothing) {
  StartCycle({}, {1}, "100");
  // "No answer" is shown for 600 ms of the line's time, and the late reply comes meanwhile.
  bool came_while_shown = false;
  boxes_.OnBox([&](const orlenta::testing::SeenBox&) {
    const std::int64_t shown_at_us = clock_->NowUs();
    LetPass(600ms);
    came_while_shown = z_->Link.ComPort.LastReceivedUs() > shown_at_us;
  });
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return z_->TimerRepeat.isActive(); }, 3s));
  const std::string shown = RowText(1);
  Sim("value 1 55");
  Sim("fault delay 1300 cmd ReadValue next 1");
  ASSERT_TRUE(Until([&] { return !boxes_.Seen().empty(); }, 3s));
  const std::size_t after_stop = Requests().size();
  Until([] { return false; }, 2s);
  EXPECT_TRUE(came_while_shown);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"Прибор не отвечает "});
  EXPECT_EQ(Requests().size(), after_stop);
  EXPECT_EQ(RowText(1), shown);
}

TEST_F(ReadingsCycleTest, AWrongChecksumStopsTheCycle) {
  StartCycle({}, {1}, "100");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return z_->TimerRepeat.isActive(); }, 3s));
  Sim("fault crc cmd ReadValue next 1");
  ASSERT_TRUE(Until([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 3s));
  const std::size_t after_stop = Requests().size();
  Until([] { return false; }, 1s);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"Ошибка контрольной суммы ! "});
  EXPECT_EQ(Requests().size(), after_stop);
}

TEST_F(ReadingsCycleTest, ALateValueAfterStopNeitherShowsNorRestarts) {
  StartCycle({}, {1}, "100");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return z_->TimerRepeat.isActive(); }, 3s));
  Sim("value 1 42");
  Sim("fault delay 500 cmd ReadValue next 1");
  const std::size_t before = Requests().size();
  ASSERT_TRUE(WaitRequests(before + 1));
  const std::string shown = RowText(1);
  QTest::mouseClick(z_->BitBtn2, Qt::LeftButton);  // while the delayed reply is on its way
  Until([] { return false; }, 1500ms);
  EXPECT_EQ(Requests().size(), before + 1);
  EXPECT_EQ(RowText(1), shown);
  EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(ReadingsCycleTest, ACharacteristicsReadOfTheParametersPageIsNeverTakenByTheCycle) {
  StartCycle({}, {1}, "100");
  Sim("fault noreply cmd ReadParamInfo next 1");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);  // phase 1 ends in "no answer"
  ASSERT_TRUE(Until([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 3s));
  z_->ToolButton2Click();
  Sim("set scale1 173.2");
  Sim("set dp1 2");
  QTest::mouseClick(z_->TabPar->BitBtn7, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  Until([] { return false; }, 300ms);
  EXPECT_EQ(z_->TabPar->Edit7->text(), "173.2");
  EXPECT_EQ(z_->Label1->text(), "");
  EXPECT_EQ(Requests().size(), 2u);  // the cycle's one request and the page's, nothing after
}

TEST_F(ReadingsCycleTest, ANewDeviceNumberInPhaseTwoTakesTheFollowingValues) {
  StartCycle({"--address", "0", "--address", "5"}, {1}, "100");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitRequests(3));
  z_->EditAdr->setFocus();
  z_->EditAdr->setText("5");
  z_->Edit1->setFocus();
  const std::size_t switched = Requests().size();
  ASSERT_TRUE(WaitRequests(switched + 3));
  PressStop();
  const std::vector<Seen> seen = Requests();
  for (std::size_t i = switched + 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].command, "ReadValue");
    EXPECT_EQ(seen[i].address, 5);
  }
}

TEST_F(ReadingsCycleTest, NothingTickedSendsNothing) {
  StartCycle({}, {});
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 2s));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"Не выбран ни один параметр "});
  Until([] { return false; }, 300ms);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ReadingsCycleTest, AnUnknownUnitCodeIsMarked) {
  StartCycle({}, {1});
  Sim("set unit1 17");
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitRequests(2));
  PressStop();
  EXPECT_EQ(z_->Label1->text(), "?17");
}

class BadPause : public ReadingsCycleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadPause, StopsTheCycleWithTheConversionError) {
  StartCycle({}, {1}, GetParam());
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 3s));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("'%1' is not a valid integer value.").arg(GetParam())});
  EXPECT_EQ(z_->Poller->Mode, kModeIdle);
  Until([] { return false; }, 500ms);
  EXPECT_EQ(Requests().size(), 2u);
  EXPECT_NE(RowText(1), "     ");  // the value itself is shown before the error stops the cycle
}

// "-5" is a well-formed integer, yet a negative pause is refused with the same message as "abc";
// the empty text gives a message with nothing between the quotes.
INSTANTIATE_TEST_SUITE_P(Texts, BadPause, ::testing::Values("abc", "-5", ""));

}  // namespace
