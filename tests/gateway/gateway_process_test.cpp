// orlenta-gateway as a process: --check, a configuration it refuses, and the gateway at
// work on simulated meters, with a log line for each change of a meter's state, a
// reload by SIGHUP, and a clean end on SIGTERM. What Modbus serves of each meter is read
// with the gateway in the test's process on its clock, in modbus_clock_test.cpp.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/gateway_process.h"
#include "tests/support/modbus_client.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"

using orlenta::testing::FloatAt;
using orlenta::testing::FreeLoopbackPort;
using orlenta::testing::GatewayProcess;
using orlenta::testing::RunUntil;
using orlenta::testing::TModbusClient;

namespace {

constexpr int kWait = 10000;

class GatewayProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  struct TRun {
    int code = -1;
    std::string out;
    std::string err;
  };
  TRun Run(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ORLENTA_GATEWAY_BINARY), args);
    EXPECT_TRUE(p.waitForFinished(kWait));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
  }

  std::string Config(const std::string& device, const std::string& meters) {
    return "[gateway]\nname = \"gw\"\n[[line]]\nname = \"line1\"\ndevice = \"" + device +
           "\"\ntimeout_ms = 200\nretry_s = 1\n" + meters;
  }

  QTemporaryDir dir_;
  GatewayProcess gateway_{dir_.path(), kWait};
};

const std::string kThreeMeters =
    "[[line.meter]]\naddress = 5\nname = \"Boiler inlet\"\n[[line.meter]]\naddress = 7\nparameters = [1]\n"
    "[[line.meter]]\naddress = 9\n";

TEST_F(GatewayProcessTest, CheckTellsWhatWouldRunOrEveryErrorWithItsPlace) {
  const QString good = gateway_.WriteConfig(Config("/dev/ttyS0", kThreeMeters));
  const TRun ok = Run({"--config", good, "--check"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.out.rfind("gateway gw\nline line1: /dev/ttyS0 at 9600 Bd", 0), 0u) << ok.out;
  EXPECT_NE(ok.out.find("  meter 5 \"Boiler inlet\""), std::string::npos) << ok.out;

  const QString bad = gateway_.WriteConfig(Config("/dev/ttyS0", kThreeMeters) + "baud = 1\n[modbus]\nlisten = \"x\"\n");
  const TRun refused = Run({"--config", bad, "--check"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.out, "");
  const std::string file = bad.toStdString();
  EXPECT_EQ(refused.err, file + ":16:1: line[1].meter[3].baud: unknown key\n" + file +
                             ":18:10: modbus.listen: \"x\" is not HOST:PORT with a port 0 to 65535 (0: any free port)\n");
  // Start-up refuses it alike, before anything runs.
  const TRun start = Run({"--config", bad});
  EXPECT_EQ(start.code, 2);
  EXPECT_EQ(start.err, refused.err);

  const TRun missing = Run({"--config", dir_.filePath("none.toml")});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(
      missing.err.find("cannot read the configuration " + dir_.filePath("none.toml").toStdString() + ": no such file"),
      std::string::npos)
      << missing.err;

  // A command line it cannot take is no reason to be started again either.
  for (const QStringList& args : {QStringList{"--nope"}, QStringList{"--config"}, QStringList{"extra"}}) {
    const TRun wrong = Run(args);
    EXPECT_EQ(wrong.code, 2) << args.join(' ').toStdString();
    EXPECT_NE(wrong.err.find("see orlenta-gateway --help"), std::string::npos) << wrong.err;
  }
}

// What would fail once running is refused by --check as by the start: a file named that
// cannot be read, a password in the broker's url (never printed), two services on one
// port. A systemd credential, missing outside the service, is only a warning.
TEST_F(GatewayProcessTest, CheckRefusesWhatWouldFailAtRunTime) {
  const std::string missing = dir_.filePath("missing.pem").toStdString();
  struct TCase {
    std::string Extra;
    int Code;
    std::string Err;  // a part of what it writes on standard error
  };
  const TCase cases[] = {
      {"[mqtt]\nca_file = \"" + missing + "\"\n", 2, "mqtt.ca_file: " + missing + " cannot be read: no such file\n"},
      {"[mqtt]\nurl = \"mqtt://gw:s3cret@127.0.0.1\"\n", 2, "mqtt.url: a user name or password does not go in the url"},
      {"[modbus]\nlisten = \"0.0.0.0:9000\"\n[metrics]\nlisten = \"127.0.0.1:9000\"\n", 2,
       "metrics.listen: 127.0.0.1:9000 takes the port of modbus.listen (0.0.0.0:9000)"},
      {"[mqtt]\npassword_file = \"/run/credentials/orlenta-gateway.service/mqtt-password\"\n", 0,
       ": warning: mqtt.password_file: /run/credentials/orlenta-gateway.service/mqtt-password cannot be read: no such "
       "file; a credential, it exists only inside the running service\n"},
  };
  for (const TCase& c : cases) {
    const QString config = gateway_.WriteConfig(Config("/dev/ttyS0", kThreeMeters) + c.Extra);
    const TRun check = Run({"--config", config, "--check"});
    EXPECT_EQ(check.code, c.Code) << c.Extra << check.err;
    EXPECT_NE(check.err.find(config.toStdString() + ":"), std::string::npos) << check.err;
    EXPECT_NE(check.err.find(c.Err), std::string::npos) << check.err;
    EXPECT_EQ(check.out.empty(), c.Code != 0) << check.out;
    EXPECT_EQ((check.out + check.err).find("s3cret"), std::string::npos);
  }
}

// The serial device goes away just as the gateway ends (a USB converter pulled, the
// simulator killed with it): its loss reaches a line that is being taken down, which
// must end cleanly all the same.
TEST_F(GatewayProcessTest, ADeviceThatGoesAwayAsTheGatewayEndsIsNoCrash) {
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    orlenta::testing::SimProcess sim({"--address", "5"});
    gateway_.ClearLog();
    ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n"))));
    ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) online")) << gateway_.Log();
    gateway_.Signal(SIGTERM);
    sim.Stop();
    ASSERT_TRUE(gateway_.Ended());
    EXPECT_EQ(gateway_.ExitCode(), 0) << gateway_.Log();
  }
}

// Port 0 takes any free port, and the log says which.
TEST_F(GatewayProcessTest, ListensOnAnyFreePortAndSaysWhich) {
  orlenta::testing::SimProcess sim({"--address", "5"});
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n") +
                                                  "[modbus]\nlisten = \"127.0.0.1:0\"\n[metrics]\nlisten = \"127.0.0.1:0\"\n")));
  ASSERT_TRUE(gateway_.Logged("metrics: listening on 127.0.0.1:")) << gateway_.Log();
  const std::smatch told = [&] {
    std::smatch m;
    std::regex_search(gateway_.Log(), m, std::regex("modbus: listening on 127\\.0\\.0\\.1:(\\d+)"));
    return m;
  }();
  ASSERT_EQ(told.size(), 2u) << gateway_.Log();
  const int port = std::stoi(told[1].str());
  EXPECT_GT(port, 0);
  TModbusClient client(port);
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.Read(5, 4, 6, 10).size(), 10u);
  EXPECT_EQ(gateway_.Stop(), 0);
}

TEST_F(GatewayProcessTest, LogsEachMetersChangeOfStateAndEndsCleanlyOnSigterm) {
  orlenta::testing::SimProcess sim({"--address", "5", "--address", "7"});
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("8:12345"));
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), kThreeMeters)), {}, env));
  ASSERT_TRUE(gateway_.Logged("<6>orlenta-gateway: line line1: meter 5 (Boiler inlet) online\n")) << gateway_.Log();
  ASSERT_TRUE(
      gateway_.Logged("<6>orlenta-gateway: line line1: meter 5 (Boiler inlet): serial 12345, year 2024, 3 parameters"))
      << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("<6>orlenta-gateway: line line1: meter 7 (meter 7) online\n")) << gateway_.Log();
  // Meter 9 is not on the line.
  ASSERT_TRUE(gateway_.Logged(
      "<4>orlenta-gateway: line line1: meter 9 (meter 9) offline: no good answer; asked again every 1 s\n"))
      << gateway_.Log();

  // Made silent and back: once offline, once online, nothing per failed exchange.
  ASSERT_EQ(sim.Command("fault noreply address 7").rfind("ok", 0), 0u);
  ASSERT_TRUE(gateway_.Logged("meter 7 (meter 7) offline")) << gateway_.Log();
  ASSERT_EQ(sim.Command("clear").rfind("ok", 0), 0u);
  const std::size_t before = gateway_.Log().size();
  ASSERT_TRUE(gateway_.Logged("meter 7 (meter 7) online", before)) << gateway_.Log();

  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
  EXPECT_NE(gateway_.Log().find("<6>orlenta-gateway: gateway gw stopped\n"), std::string::npos) << gateway_.Log();
  std::size_t offline_lines = 0;
  for (std::size_t at = gateway_.Log().find("meter 7 (meter 7) offline"); at != std::string::npos;
       at = gateway_.Log().find("meter 7 (meter 7) offline", at + 1))
    ++offline_lines;
  EXPECT_EQ(offline_lines, 1u) << gateway_.Log();
}

// A SIGTERM the moment the gateway has begun (its Modbus address taken, its line about to
// open) ends it cleanly all the same. Killed by the signal instead, it could leave Qt's
// lock file of the port made but still empty, and an empty lock is taken for a live one
// for 30 s: the next gateway on that device would find it "in use".
TEST_F(GatewayProcessTest, ASigtermAsItStartsEndsItCleanlyAndLeavesThePortFree) {
  orlenta::testing::SimProcess sim({"--address", "5"});
  const int port = FreeLoopbackPort();
  const QString config = gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n") +
                                              "[modbus]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n");
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    gateway_.ClearLog();
    ASSERT_TRUE(gateway_.Start(config));
    ASSERT_TRUE(gateway_.Logged("modbus: listening on")) << gateway_.Log();
    gateway_.Signal(SIGTERM);
    ASSERT_TRUE(gateway_.Ended()) << gateway_.Log();
    EXPECT_EQ(gateway_.ExitCode(), 0) << gateway_.Log();
    EXPECT_EQ(orlenta::testing::SerialLockReport(sim.LinkPath()), "no lock file for " + sim.LinkPath() + "\n");
  }
  gateway_.ClearLog();
  ASSERT_TRUE(gateway_.Start(config));
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) online")) << gateway_.Log();
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
}

TEST_F(GatewayProcessTest, ReloadKeepsTheRunningConfigurationWhenTheNewOneHasErrors) {
  orlenta::testing::SimProcess sim({"--address", "5", "--address", "7"});
  const QString file = gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n"));
  ASSERT_TRUE(gateway_.Start(file));
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) online")) << gateway_.Log();

  gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\nunit_id = 0\n"));
  gateway_.Signal(SIGHUP);
  ASSERT_TRUE(gateway_.Logged("reload: the configuration has errors; the running one is kept")) << gateway_.Log();
  EXPECT_NE(gateway_.Log().find(file.toStdString() + ":10:11: line[1].meter[1].unit_id: 0 is out of range 1 to 247"),
            std::string::npos)
      << gateway_.Log();
  EXPECT_EQ(gateway_.State(), QProcess::Running);

  gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 7\n"));
  gateway_.Signal(SIGHUP);
  ASSERT_TRUE(gateway_.Logged("meter 7 (meter 7) online")) << gateway_.Log();
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
}

// Clients that lie or linger are closed; the others are served all the while.
TEST_F(GatewayProcessTest, ModbusClosesClientsThatLieLingerOrAreTooMany) {
  orlenta::testing::SimProcess sim({"--address", "5"});
  const int port = FreeLoopbackPort();
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n") +
                                                  "[modbus]\nlisten = \"127.0.0.1:" + std::to_string(port) +
                                                  "\"\nmax_clients = 2\nidle_timeout_s = 1\n")));
  ASSERT_TRUE(gateway_.Logged("modbus: listening")) << gateway_.Log();
  auto closed_after = [&](const QByteArray& bytes) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(kWait)) return false;
    socket.write(bytes);
    socket.flush();
    return RunUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
  };
  // Protocol id 1, a length of 255, a frame cut short (closed at the idle time-out),
  // and a client that never sends.
  EXPECT_TRUE(closed_after(QByteArray::fromHex("000100010006050400000001")));
  EXPECT_TRUE(closed_after(QByteArray::fromHex("0001000000ff05")));
  EXPECT_TRUE(closed_after(QByteArray::fromHex("00010000000605040000")));
  EXPECT_TRUE(closed_after(QByteArray()));

  TModbusClient first(port);
  TModbusClient second(port);
  ASSERT_TRUE(first.Connected() && second.Connected());
  int exception = -1;
  first.Read(5, 4, 6, 1, &exception);
  EXPECT_EQ(exception, 0);
  // A third is taken and closed at once.
  EXPECT_TRUE(closed_after(QByteArray::fromHex("000100000006050400060001")));
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
}


// A line named by a device that is not there yet is down and tried again every retry_s;
// the device unplugged and plugged back is the same story. One log line per change.
TEST_F(GatewayProcessTest, ALineWhoseDeviceComesAndGoesIsTriedAgainAndLogged) {
  const std::string device = dir_.filePath("ttyPlugged").toStdString();
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(device, "[[line.meter]]\naddress = 5\n"))));
  ASSERT_TRUE(gateway_.Logged("line line1: " + device + " down, tried again every 1 s: Cannot open serial port " +
                              device + ": the device does not exist."))
      << gateway_.Log();

  orlenta::testing::SimProcess sim({"--link", device, "--address", "5"});
  ASSERT_TRUE(gateway_.Logged("line line1: " + device + " open\n")) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) online")) << gateway_.Log();

  // Unplugged: the line goes down once and the meter offline.
  std::size_t before = gateway_.Log().size();
  sim.Stop();
  ASSERT_TRUE(gateway_.Logged(device + " down, ", before)) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) offline", before)) << gateway_.Log();

  // Plugged back in: open again, and the meter online after one good read.
  before = gateway_.Log().size();
  orlenta::testing::SimProcess back({"--link", device, "--address", "5"});
  ASSERT_TRUE(gateway_.Logged(device + " open\n", before)) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) online", before)) << gateway_.Log();
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
  std::size_t downs = 0;
  for (std::size_t at = gateway_.Log().find(" down, "); at != std::string::npos;
       at = gateway_.Log().find(" down, ", at + 1))
    ++downs;
  EXPECT_EQ(downs, 2u) << gateway_.Log();
}

// A reload restarts what changed and nothing else: the unchanged line polls on with what
// it read (its meter is not asked who it is again, and Modbus serves its values at once
// from the new address), the changed line starts anew.
TEST_F(GatewayProcessTest, ReloadKeepsUnchangedLinesPollingAndRebindsAChangedListenAddress) {
  orlenta::testing::SimProcess sim1({"--address", "5"});
  orlenta::testing::SimProcess sim2({"--address", "7"});
  const auto text = [&](const std::string& second_name, int port) {
    return "[gateway]\nname = \"gw\"\n"
           "[[line]]\nname = \"line1\"\ndevice = \"" + sim1.LinkPath() + "\"\ntimeout_ms = 200\n"
           "[[line.meter]]\naddress = 5\n"
           "[[line]]\nname = \"line2\"\ndevice = \"" + sim2.LinkPath() + "\"\ntimeout_ms = 200\n"
           "[[line.meter]]\naddress = 7\nname = \"" + second_name + "\"\n"
           "[modbus]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n";
  };
  const int first_port = FreeLoopbackPort();
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(text("Pump", first_port))));
  ASSERT_TRUE(gateway_.Logged("line line1: meter 5 (meter 5): serial")) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("line line2: meter 7 (Pump): serial")) << gateway_.Log();
  // Line 1's meter has a value to keep: its first one comes an exchange after it told
  // who it is, which a busy machine may not have made before the reload.
  {
    TModbusClient before(first_port);
    ASSERT_TRUE(before.Connected());
    std::vector<std::uint16_t> r;
    ASSERT_TRUE(
        RunUntil([&] { return (r = before.Read(5, 4, 0, 8)).size() == 8 && !std::isnan(FloatAt(r, 0)); }, kWait))
        << gateway_.Log();
  }

  const int second_port = FreeLoopbackPort();
  gateway_.WriteConfig(text("Feed pump", second_port));
  gateway_.Signal(SIGHUP);
  ASSERT_TRUE(gateway_.Logged("reload: done; 2 lines, 1 of them polling on as they were")) << gateway_.Log();
  EXPECT_NE(gateway_.Log().find("reload: line line2 stopped"), std::string::npos) << gateway_.Log();
  EXPECT_EQ(gateway_.Log().find("reload: line line1 stopped"), std::string::npos) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("modbus: listening on 127.0.0.1:" + std::to_string(second_port))) << gateway_.Log();

  // Line 1's meter: online and fresh at the new address straight away.
  TModbusClient client(second_port);
  ASSERT_TRUE(client.Connected());
  const std::vector<std::uint16_t> r = client.Read(5, 4, 0, 8);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[6] & 1, 1);
  EXPECT_FALSE(std::isnan(FloatAt(r, 0)));
  EXPECT_FALSE(TModbusClient(first_port).Connected());

  ASSERT_TRUE(gateway_.Logged("line line2: meter 7 (Feed pump): serial")) << gateway_.Log();
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
  std::size_t asked = 0;
  for (std::size_t at = gateway_.Log().find("meter 5 (meter 5): serial"); at != std::string::npos;
       at = gateway_.Log().find("meter 5 (meter 5): serial", at + 1))
    ++asked;
  EXPECT_EQ(asked, 1u) << gateway_.Log();
}

// systemd's side of Type=notify: a datagram socket named by NOTIFY_SOCKET, as the
// service manager makes it.
class TNotifySocket {
 public:
  explicit TNotifySocket(const std::string& path) : path_(path), fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~TNotifySocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool Bound() const { return bound_; }
  // What came so far, taken without waiting.
  std::size_t Drain() {
    std::size_t n = 0;
    char buffer[512];
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++n;
    return n;
  }
  // The messages until one holds text, in the order they came; empty when none does in time.
  std::vector<std::string> Until(const std::string& text, int timeout_ms = kWait) {
    std::vector<std::string> got;
    const QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) != 1) break;
      char buffer[512];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      got.emplace_back(buffer, static_cast<std::size_t>(n));
      if (got.back().find(text) != std::string::npos) return got;
    }
    return {};
  }

 private:
  std::string path_;
  int fd_;
  bool bound_ = false;
};

TEST_F(GatewayProcessTest, TellsSystemdReadyReloadingWatchdogAndStopping) {
  orlenta::testing::SimProcess sim({"--address", "5"});
  TNotifySocket notify(dir_.filePath("notify").toStdString());
  ASSERT_TRUE(notify.Bound());
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NOTIFY_SOCKET"), dir_.filePath("notify"));
  env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("200000"));
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n")), {}, env));
  EXPECT_EQ(notify.Until("READY=1"), std::vector<std::string>{"READY=1"});
  // Pinged twice within the watchdog's period.
  EXPECT_FALSE(notify.Until("WATCHDOG=1", 1000).empty());
  EXPECT_FALSE(notify.Until("WATCHDOG=1", 1000).empty());

  gateway_.Signal(SIGHUP);
  std::vector<std::string> reload = notify.Until("READY=1");
  std::erase(reload, "WATCHDOG=1");
  ASSERT_EQ(reload.size(), 2u);
  EXPECT_EQ(reload[0].rfind("RELOADING=1\nMONOTONIC_USEC=", 0), 0u) << reload[0];
  EXPECT_EQ(reload[1], "READY=1");

  gateway_.Signal(SIGTERM);
  EXPECT_FALSE(notify.Until("STOPPING=1").empty());
  EXPECT_TRUE(gateway_.Ended());
  EXPECT_EQ(gateway_.ExitCode(), 0);
}

// A line's thread held up (a driver call that does not return, made here by a test
// hook): the watchdog is no longer pinged while the event loop that answers Modbus runs
// on, so that systemd restarts the gateway instead of trusting a live main loop; pinged
// again once the thread answers.
TEST_F(GatewayProcessTest, AStuckLineThreadSilencesTheWatchdog) {
  orlenta::testing::SimProcess sim({"--address", "5"});
  TNotifySocket notify(dir_.filePath("notify").toStdString());
  ASSERT_TRUE(notify.Bound());
  const int port = FreeLoopbackPort();
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NOTIFY_SOCKET"), dir_.filePath("notify"));
  env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("200000"));
  env.insert(QStringLiteral("ORLENTA_TEST_HOLD_UP_LINE"), QStringLiteral("line1:8000"));
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n") +
                                                  "[modbus]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n"),
                             {}, env));
  ASSERT_FALSE(notify.Until("READY=1").empty());
  ASSERT_FALSE(notify.Until("WATCHDOG=1", 1000).empty());
  // The pings read as they come, as systemd does: a full socket would hold the gateway up.
  const auto logged = [&](const std::string& text) {
    return RunUntil(
        [&] {
          notify.Drain();
          return gateway_.Log().find(text) != std::string::npos;
        },
        kWait);
  };
  ASSERT_TRUE(logged("line line1: its thread has not answered for 5 s; systemd's watchdog is no longer told the "
                     "gateway is alive\n"))
      << gateway_.Log();
  notify.Drain();
  // Pinged every 100 ms while alive: none for half a second now.
  EXPECT_TRUE(notify.Until("WATCHDOG=1", 500).empty());
  TModbusClient client(port);
  EXPECT_EQ(client.Read(5, 4, 6, 10).size(), 10u) << "the main loop serves on";
  ASSERT_TRUE(logged("line line1: its thread answers again\n")) << gateway_.Log();
  EXPECT_FALSE(notify.Until("WATCHDOG=1", 1000).empty());
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
}

// rs485 = true on a port that has no kernel RS-485 mode (a pseudo-terminal refuses it):
// the line is down with the reason, and the gateway runs on.
TEST_F(GatewayProcessTest, APortThatRefusesRs485ModeIsDownWithTheReason) {
  orlenta::testing::SimProcess sim({"--address", "5"});
  ASSERT_TRUE(
      gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), "rs485 = true\n[[line.meter]]\naddress = 5\n"))));
  ASSERT_TRUE(gateway_.Logged("line line1: " + sim.LinkPath() + " down, tried again every 1 s: Cannot switch " +
                              sim.LinkPath() + " to RS-485 mode: Inappropriate ioctl for device"))
      << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) offline")) << gateway_.Log();
  EXPECT_EQ(gateway_.Log().find("meter 5 (meter 5) online"), std::string::npos) << gateway_.Log();
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
}

}  // namespace
