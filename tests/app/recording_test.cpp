// "Запись в CSV…" through the real window against the simulated meter: one line
// per value shown, on disk as it is shown, and a file that cannot be made.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <string>
#include <vector>

#include "protocol/scale_format.h"
#include "protocol/units.h"
#include "tests/support/app_fixture.h"
#include "trend/TrendWindow.h"
#include "ui/Support.h"

using namespace orlenta;
using orlenta::testing::RunUntil;

namespace {

struct Shown {
  int param;
  std::string value;
  std::string unit;
};

class RecordingTest : public orlenta::testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    StartOnSim();
    for (const char *line : {"set unit1 1", "set dp1 1", "value 1 -12.34", "set unit2 2", "set dp2 0", "value 2 4.567"})
      Sim(line);
    z_->ToolButton1Click();
    z_->Edit1->setText("0");
    z_->CheckBox2->setChecked(true);
    QObject::connect(z_.get(), &Tz::ValueShown,
                     [this](std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value) {
                       shown_.push_back({param, FormatScale(value, dp), UnitLabel(unit)});
                     });
  }

  // The file's lines as they stand on disk, read through a handle of their own.
  std::vector<std::string> FileLines() const {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return {"<missing>"};
    std::vector<std::string> lines;
    for (const QByteArray &line : f.readAll().split('\n'))
      if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
  }

  QString path_ = dir_.filePath("readings.csv");
  std::vector<Shown> shown_;
};

TEST_F(RecordingTest, EveryValueShownIsOneLineOnDiskAsItIsShown) {
  z_->StartRecording(path_);
  EXPECT_TRUE(z_->TabPok->RecordMark->isVisibleTo(z_.get()));
  EXPECT_EQ(z_->TabPok->RecordMark->toolTip(), path_);
  EXPECT_EQ(z_->ActionRecord->text(), "Остановить запись");

  z_->BitBtn1->click();
  ASSERT_TRUE(RunUntil([&] { return shown_.size() >= 6; }, 5000));
  // Still recording: what a killed program would leave is on disk already.
  const std::size_t shown_now = shown_.size();
  std::vector<std::string> lines = FileLines();
  ASSERT_GE(lines.size(), 1 + shown_now);
  z_->BitBtn2->click();
  ASSERT_TRUE(WaitIdle());
  z_->ActionRecord->trigger();  // stops the recording
  EXPECT_FALSE(z_->Recorder.Recording());
  EXPECT_FALSE(z_->TabPok->RecordMark->isVisibleTo(z_.get()));
  EXPECT_EQ(z_->ActionRecord->text(), "Запись в CSV…");

  lines = FileLines();
  ASSERT_EQ(lines.size(), 1 + shown_.size());
  EXPECT_EQ(lines[0], "time,param,value,unit");
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    SCOPED_TRACE(lines[i + 1]);
    const QStringList cells = QString::fromStdString(lines[i + 1]).split(QLatin1Char(','));
    ASSERT_EQ(cells.size(), 4);
    // 2026-12-17T06:41:02.123+00:00
    EXPECT_TRUE(QDateTime::fromString(cells[0], Qt::ISODateWithMs).isValid());
    EXPECT_EQ(cells[1].toInt(), shown_[i].param);
    EXPECT_EQ(cells[2].toStdString(), shown_[i].value);
    EXPECT_EQ(cells[3].toStdString(), shown_[i].unit);
  }
  // The values the meter was given, in the order of the cycle.
  EXPECT_EQ(lines[1].substr(lines[1].find(',')), ",1,-12.34," + UnitLabel(1));
  EXPECT_EQ(lines[2].substr(lines[2].find(',')), ",2,4.567," + UnitLabel(2));
}

// "График показаний" (Ctrl+G) opens the chart; it holds exactly the values shown, each
// under its parameter, with no traffic of its own.
TEST_F(RecordingTest, TheChartHoldsExactlyTheValuesShown) {
  QTest::keyClick(z_.get(), Qt::Key_G, Qt::ControlModifier);
  ASSERT_NE(z_->TrendWindow(), nullptr);
  EXPECT_TRUE(z_->TrendWindow()->isVisible());
  EXPECT_EQ(z_->TrendWindow()->windowTitle(), "График показаний");
  std::vector<double> values;
  QObject::connect(z_.get(), &Tz::ValueShown,
                   [&](std::uint8_t, std::uint8_t, std::uint8_t, double value) { values.push_back(value); });
  z_->BitBtn1->click();
  ASSERT_TRUE(RunUntil([&] { return values.size() >= 6; }, 5000));
  z_->BitBtn2->click();
  ASSERT_TRUE(WaitIdle());
  std::vector<double> charted[2];
  for (int param : {1, 2})
    for (const TTrendPoint& p : z_->Trend.Points(static_cast<std::uint8_t>(param)))
      charted[param - 1].push_back(p.Value);
  ASSERT_EQ(charted[0].size() + charted[1].size(), values.size());
  // The cycle alternates between the two ticked parameters, first to last.
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(charted[i % 2][i / 2], values[i]) << i;
  EXPECT_EQ(z_->Trend.Unit(1).toStdString(), UnitLabel(1));
  EXPECT_EQ(z_->Trend.Unit(2).toStdString(), UnitLabel(2));
}

TEST_F(RecordingTest, NothingIsWrittenBeforeOrAfterTheRecording) {
  z_->BitBtn1->click();
  ASSERT_TRUE(RunUntil([&] { return shown_.size() >= 2; }, 5000));
  z_->StartRecording(path_);
  const std::size_t before = shown_.size();
  ASSERT_TRUE(RunUntil([&] { return shown_.size() >= before + 3; }, 5000));
  z_->StopRecording();
  const std::size_t during = shown_.size() - before;
  ASSERT_TRUE(RunUntil([&] { return shown_.size() >= before + during + 2; }, 5000));
  EXPECT_EQ(FileLines().size(), 1 + during);
}

TEST_F(RecordingTest, AFileThatCannotBeMadeIsReportedAndNothingStarts) {
  const struct {
    QString path;
    const char *reason;
  } cases[] = {{dir_.filePath("no-such-folder/r.csv"), "Cannot create file "},
               {QStringLiteral("/dev/full"), "Cannot write file /dev/full"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const std::size_t boxes_before = BoxTexts().size();
    EXPECT_FALSE(RunHandler([&] { z_->StartRecording(c.path); }));
    ASSERT_EQ(BoxTexts().size(), boxes_before + 1);
    EXPECT_TRUE(BoxTexts().back().startsWith(c.reason)) << BoxTexts().back().toStdString();
    EXPECT_FALSE(z_->Recorder.Recording());
    EXPECT_FALSE(z_->TabPok->RecordMark->isVisibleTo(z_.get()));
    EXPECT_EQ(z_->ActionRecord->text(), "Запись в CSV…");
  }
}

}  // namespace
