// The line with what is kept of it, without a window, as orlenta-cli and a service build
// it: cfg.xml read and written, the readings cycle run on its query and pause timer
// against the simulated meter, the traffic and the values kept, a recording that fails.
#include "station/Station.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <memory>

#include "device/ReadingsCycle.h"
#include "protocol/units.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"

using namespace orlenta;
using namespace std::chrono_literals;
using orlenta::testing::RunUntil;

namespace {

constexpr int kWait = 5000;

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    sim_.Start({"--address", "5"});
  }

  QString WriteSettings(int port, int pause) {
    const QString name = dir_.filePath("cfg.xml");
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<Orlenta>\r\n\t<Main Port=\"%1\" Baud=\"9600\" Pause=\"%2\"/>\r\n\t<Ports>\r\n"
                              "\t\t<Port Number=\"%1\" Device=\"%3\"/>\r\n\t</Ports>\r\n</Orlenta>")
                   .arg(port)
                   .arg(pause)
                   .arg(QString::fromStdString(sim_.LinkPath()))
                   .toUtf8());
    return name;
  }

  QStringList Lines(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  // The readings cycle of parameters 1 and 2 on the station's query and pause timer,
  // driven by the link's routes as the window drives it; every value goes to the station.
  void StartReadings(TStation& station) {
    cycle_ = std::make_unique<TReadingsCycle>(
        [&station](TCmd command, std::uint8_t param) {
          station.Query().SetCommand(command);
          station.Query().AddByte(param);
          station.Query().Send();
        },
        [&station] { return station.Settings.PollPause; }, station.PauseTimer, [](std::uint8_t, const TParamInfo&) {},
        [this, &station](std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value) {
          ++values_;
          station.TakeShownValue(param, dp, unit, value);
        });
    TReplyRoutes routes;
    routes.Mode = [this] { return cycle_->Mode; };
    routes.ParamInfoReply = [this](TReplyBytes reply) { cycle_->ParamInfoReply(reply); };
    routes.ValueReply = [this](TReplyBytes reply) { cycle_->ValueReply(reply); };
    station.Link.SetRoutes(std::move(routes));
    QObject::connect(&station.PauseTimer, &TFineTimer::timeout, [this] { cycle_->PauseOver(); });
    station.Link.Start();
    station.Query().Adr = 5;
    cycle_->Start({false, true, true, false});
  }

  QTemporaryDir dir_;
  orlenta::testing::SimProcess sim_;
  std::unique_ptr<TReadingsCycle> cycle_;
  int values_ = 0;
};

TEST_F(StationTest, ReadsItsSettingsPollsAndKeepsTheTrafficAndTheValuesShown) {
  TStation station({WriteSettings(4, 20), 300ms});
  station.LoadSettings();
  EXPECT_EQ(station.Settings.PortNum, 4);
  EXPECT_EQ(station.Settings.PollPause, 20);
  EXPECT_EQ(station.Link.ComPort.ComNumber(), 4);
  const QString csv = dir_.filePath("values.csv");
  station.Recorder.Start(csv);

  StartReadings(station);
  ASSERT_TRUE(RunUntil([&] { return values_ >= 6; }, kWait));
  cycle_->Stop();
  station.PauseTimer.stop();
  station.Link.StopReception();
  station.Recorder.Stop();

  // Two characteristics, then a value request per value shown (the last may be on the line).
  EXPECT_GE(station.Stats.Requests(), 2u + 6u);
  EXPECT_GE(station.Stats.Accepted(), 2u + 6u);
  ASSERT_TRUE(RunUntil([&] { return station.TrafficLog.rowCount() >= 16; }, kWait));
  const std::size_t charted = station.Trend.Points(1).size() + station.Trend.Points(2).size();
  EXPECT_EQ(charted, static_cast<std::size_t>(values_));
  EXPECT_EQ(station.Trend.Unit(1).toStdString(), UnitLabel(1));
  EXPECT_EQ(Lines(csv).size(), 1u + static_cast<std::size_t>(values_));

  // What changed goes back into the same file, with the port in use.
  station.Settings.PollPause = 150;
  station.SaveSettings([](const QString&) { return false; });
  TStation again({dir_.filePath("cfg.xml")});
  again.LoadSettings();
  EXPECT_EQ(again.Settings.PollPause, 150);
  EXPECT_EQ(again.Link.ComPort.ComNumber(), 4);
}

// orlenta-cli's line prints its frames, it keeps none.
TEST_F(StationTest, KeepingNoTrafficLeavesTheMonitorsRecordsEmpty) {
  TStation station({{}, 300ms, false});
  station.Link.ComPort.Ports().Map(3, QString::fromStdString(sim_.LinkPath()));
  station.Link.ComPort.SetComNumber(3);
  station.Settings.PollPause = 0;
  StartReadings(station);
  ASSERT_TRUE(RunUntil([&] { return values_ >= 4; }, kWait));
  cycle_->Stop();
  station.Link.StopReception();
  // Long enough for the log's hand-over to the table, had it been told of anything.
  RunUntil([] { return false; }, 2 * TTrafficLog::kHandOverMs);
  EXPECT_EQ(station.Stats.Requests(), 0u);
  EXPECT_EQ(station.TrafficLog.rowCount(), 0);
  EXPECT_EQ(station.Trend.Points(1).size() + station.Trend.Points(2).size(), static_cast<std::size_t>(values_));
}

// A recording the system stops taking (here the file size limit, as a full disk would)
// is stopped and told once; the chart still takes every value.
TEST_F(StationTest, ARecordingThatFailsIsStoppedAndToldOnceAndTheChartGoesOn) {
  TStation station({});
  const QString csv = dir_.filePath("values.csv");
  station.Recorder.Start(csv);
  station.TakeShownValue(1, 2, 1, 150.1);
  ASSERT_EQ(Lines(csv).size(), 2u);
  QStringList told;
  QObject::connect(&station, &TStation::RecordingFailed, [&](const QString& message) { told << message; });

  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limit = before;
  limit.rlim_cur = static_cast<rlim_t>(QFile(csv).size());
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  station.TakeShownValue(1, 2, 1, 150.2);
  station.TakeShownValue(1, 2, 1, 150.3);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);

  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith("Cannot write file " + csv)) << told[0].toStdString();
  EXPECT_FALSE(station.Recorder.Recording());
  EXPECT_EQ(station.Trend.Points(1).size(), 3u);
}

}  // namespace
