// A technician's journeys through the whole program against the simulated device,
// each from start to close, with a real cfg.xml in a scratch folder.
#include <gtest/gtest.h>

#include <QTest>
#include <sstream>
#include <string>

#include "config/ParamsPage.h"
#include "tests/support/app_fixture.h"

using namespace orlenta;
using orlenta::testing::RunUntil;

namespace {

class Journeys : public orlenta::testing::AppFixture {
 protected:
  // ReadValue requests the device has answered so far, from its traffic log.
  int ValueRequests() const {
    std::istringstream log(sim_.ErrorText());
    int n = 0;
    for (std::string line; std::getline(log, line);)
      if (line.find(" RX ") != std::string::npos && line.find("| ReadValue") != std::string::npos) ++n;
    return n;
  }

  void TickAll() {
    z_->ToolButton1Click();
    for (QCheckBox* box : {z_->CheckBox1, z_->CheckBox2, z_->CheckBox3}) box->setChecked(true);
  }
};

TEST_F(Journeys, PollThreeStopChangeThePauseAndRestart) {
  StartOnSim({"-v"});
  TickAll();
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return ValueRequests() >= 6; }, 5000));
  QTest::mouseClick(z_->BitBtn2, Qt::LeftButton);
  RunUntil([] { return false; }, 400);
  const int stopped_at = ValueRequests();
  RunUntil([] { return false; }, 600);
  EXPECT_EQ(ValueRequests(), stopped_at);
  for (QLabel* label : {z_->Label1, z_->Label2, z_->Label3}) EXPECT_FALSE(label->text().isEmpty());

  z_->Edit1->setText("250");
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return ValueRequests() >= stopped_at + 4; }, 5000));
  EXPECT_GE(clock.elapsed(), 3 * 240);  // three pauses at least between four values
  EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(Journeys, UnplugAndReplugWhilePolling) {
  StartOnSim({"-v"});
  TickAll();
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return ValueRequests() >= 3; }, 5000));
  Sim("hangup");
  // Unplugged while a reply is awaited, the reply does not come; unplugged in a
  // pause, the next request finds no device. Either way the cycle stops, once.
  ASSERT_TRUE(RunUntil([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 4000));
  const QString first = boxes_.Seen()[0].text;
  EXPECT_TRUE(first == "Прибор не отвечает " || first.contains("does not exist")) << first.toStdString();
  EXPECT_EQ(z_->Poller->Mode, kModeIdle);
  RunUntil([] { return false; }, 1200);
  ASSERT_EQ(boxes_.Seen().size(), 1u);

  // Still unplugged: starting again says what is wrong with the port.
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return boxes_.Seen().size() == 2 && !boxes_.BoxOpen(); }, 3000));
  EXPECT_TRUE(boxes_.Seen()[1].text.contains("does not exist")) << boxes_.Seen()[1].text.toStdString();
  EXPECT_EQ(boxes_.Seen()[1].title, "ORLENTA");

  Sim("replug");
  const int before = ValueRequests();
  QTest::mouseClick(z_->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return ValueRequests() >= before + 3; }, 5000));
  EXPECT_EQ(boxes_.Seen().size(), 2u);
}

TEST_F(Journeys, SettingsAreKeptFromOneRunToTheNext) {
  // The meter at the speed the port dialog is given below: it hears only that one.
  StartOnSim({"--baud", "4800"});
  z_->Edit1->setText("250");
  QTimer::singleShot(50, [&] {
    form_->ComboBox2->setEditText("4800");
    form_->close();
  });
  QTest::mouseClick(z_->ToolButton3, Qt::LeftButton);
  ASSERT_TRUE(CloseProgram());

  form_.reset();
  z_.reset();
  StartProgram();
  EXPECT_TRUE(boxes_.Seen().empty());
  EXPECT_EQ(z_->Edit1->text(), "250");
  EXPECT_EQ(z_->Link.ComPort.Baud(), 4800);
  EXPECT_EQ(z_->Link.ComPort.ComNumber(), 3);
  // The port still reaches the simulated device through the kept Ports table.
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(z_->TabPar->Edit3->text().toStdString(), sim_.State().at("serial"));
  EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(Journeys, ADeviceThatStopsAnsweringIsReportedOnceAndTheToolGoesOn) {
  StartOnSim();
  Sim("fault noreply");
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 3000));
  RunUntil([] { return false; }, 1200);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"Прибор не отвечает "});
  Sim("clear");
  QTest::mouseClick(z_->TabPar->BitBtn5, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(boxes_.Seen().size(), 1u);
  EXPECT_EQ(z_->TabPar->Edit3->text().toStdString(), sim_.State().at("serial"));
}

}  // namespace
