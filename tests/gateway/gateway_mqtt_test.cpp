// orlenta-gateway publishing to a real mosquitto broker started by the test, from real
// simulated meters: what a broker keeps of the gateway and its meters, availability
// that follows good reads, the way back after the broker was lost or was never there,
// the way out, Home Assistant's discovery, and a reload. The rate of states and the
// delays of the way back are timed on a test's clock in gateway_mqtt_clock_test.cpp; a
// parameter that stops answering and a meter back from an outage, as MQTT, Modbus and
// Home Assistant show them, in line_side_mqtt_clock_test.cpp.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gateway_broker_test.h"
#include "tests/support/gateway_process.h"
#include "tests/support/ha_entity.h"
#include "tests/support/gateway_topics.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"
#include "tests/support/text_count.h"

using orlenta::testing::GatewayProcess;
using orlenta::testing::RenderHaEntity;
using orlenta::testing::RunUntil;
using orlenta::testing::SerialLockReport;
using orlenta::testing::SimProcess;
using orlenta::testing::TMqttBroker;
using orlenta::testing::TMqttMessage;
using orlenta::testing::TMqttSubscriber;
using orlenta::testing::Availability;
using orlenta::testing::Count;
using orlenta::testing::kGatewayConfig;
using orlenta::testing::kStatus;
using orlenta::testing::Sensor;
using orlenta::testing::State;
using orlenta::testing::Ms;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int kWait = orlenta::testing::TGatewayBrokerTest::kWait;


// Meter 5 with a name and all its parameters, 7 with its first alone, 9 not on the line.
const std::string kThreeMeters =
    "[[line.meter]]\naddress = 5\nname = \"Boiler inlet\"\n[[line.meter]]\naddress = 7\nparameters = [1]\n"
    "[[line.meter]]\naddress = 9\n";
const std::string kTwoMeters = "[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 7\n";

std::string ModbusAt(int port) { return "[modbus]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n"; }

QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

std::set<std::string> Keys(const QJsonObject& object) {
  std::set<std::string> keys;
  for (const QString& key : object.keys()) keys.insert(key.toStdString());
  return keys;
}

bool Ok(const std::string& reply) { return reply.rfind("ok", 0) == 0; }

class GatewayMqttTest : public orlenta::testing::TGatewayBrokerTest {
 protected:
  void StartBroker(int port = 0, const std::string& extra = "") {
    ASSERT_TRUE(broker_.Start(port, extra)) << broker_.Log();
  }

  // port: the broker's when 0; line: the line's keys besides its name, device, time-out
  // and retry.
  std::string Config(const std::string& device, const std::string& meters, const std::string& mqtt = "", int port = 0,
                     const std::string& line = "offline_after = 2\n") {
    return "[gateway]\nname = \"gw\"\n[[line]]\nname = \"line1\"\ndevice = \"" + device +
           "\"\ntimeout_ms = 200\nretry_s = 1\n" + line + meters +
           "[mqtt]\nurl = \"mqtt://127.0.0.1:" + std::to_string(port ? port : broker_.Port()) + "\"\n" + mqtt;
  }

  std::map<std::string, TMqttMessage> Kept() { return orlenta::testing::Kept(broker_.Port()); }
};

// A sensor's configuration once its characteristics were read.
auto HasKey(std::string key) {
  return [key](const std::string& payload) { return Json(payload).contains(QString::fromStdString(key)); };
}
auto HasUnit() { return HasKey("unit_of_measurement"); }

auto Payload(std::string expected) {
  return [expected](const std::string& payload) { return payload == expected; };
}
// A state that holds every one of these parameters.
auto StateWith(std::vector<std::string> params) {
  return [params](const std::string& payload) {
    const QJsonObject state = Json(payload);
    return std::all_of(params.begin(), params.end(),
                       [&](const std::string& p) { return state.contains(QString::fromStdString(p)); });
  };
}

TEST_F(GatewayMqttTest, BrokerKeepsStatusAvailabilityStateAndDiscovery) {
  SimProcess sim({"--address", "5", "--address", "7"});
  // Meter 7's first parameter in no unit at all, with no decimal digit shown.
  ASSERT_TRUE(Ok(sim.Command("set unit1 16 7")));
  ASSERT_TRUE(Ok(sim.Command("set dp1 3 7")));
  StartBroker();
  TMqttSubscriber live(broker_.Port());
  ASSERT_TRUE(live.Ready());
  // The gateway's local time is 5 h 30 min east of UTC: times carry that offset.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TZ"), QStringLiteral("IST-5:30"));
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), kThreeMeters)), {}, env));
  ASSERT_TRUE(live.WaitFor(State(5), StateWith({"p1", "p2", "p3"})));
  ASSERT_TRUE(live.WaitFor(State(7)));
  ASSERT_TRUE(live.WaitFor(Sensor(5, 3), HasUnit()));
  ASSERT_TRUE(live.WaitFor(Sensor(7, 1), HasKey("suggested_display_precision")));
  ASSERT_TRUE(live.WaitFor(Availability(9), Payload("offline")));

  // What a client coming now gets: retained, with the QoS each was published with.
  const auto kept = Kept();
  struct TKept {
    std::string Topic;
    std::string Payload;  // "*": any
    int Qos;
  };
  for (const TKept& k :
       {TKept{kStatus, "online", 1}, TKept{Availability(5), "online", 1}, TKept{Availability(7), "online", 1},
        TKept{Availability(9), "offline", 1}, TKept{State(5), "*", 0}, TKept{State(7), "*", 0},
        TKept{Sensor(5, 1), "*", 1}, TKept{Sensor(5, 2), "*", 1}, TKept{Sensor(5, 3), "*", 1},
        TKept{Sensor(7, 1), "*", 1}, TKept{Sensor(9, 1), "*", 1}, TKept{Sensor(9, 2), "*", 1},
        TKept{Sensor(9, 3), "*", 1}, TKept{kGatewayConfig, "*", 1}}) {
    ASSERT_TRUE(kept.contains(k.Topic)) << k.Topic;
    const TMqttMessage& m = kept.at(k.Topic);
    EXPECT_EQ(m.Qos, k.Qos) << k.Topic;
    if (k.Payload != "*") {
      EXPECT_EQ(m.Payload, k.Payload) << k.Topic;
    }
  }
  // No sensor for a parameter not polled, no state for a meter never read.
  for (const std::string& topic : {Sensor(7, 2), Sensor(7, 3), State(9)}) EXPECT_FALSE(kept.contains(topic)) << topic;
  // A meter that never answered is there all the same, unavailable, without a unit.
  const QJsonObject sensor9 = Json(kept.at(Sensor(9, 2)).Payload);
  EXPECT_EQ(sensor9["name"].toString(), "Parameter 2");
  EXPECT_FALSE(sensor9.contains("unit_of_measurement"));
  EXPECT_EQ(sensor9["device"].toObject()["identifiers"].toArray(), QJsonArray{"orlenta_meter_gw_line1_9"});
  const auto entity9 = RenderHaEntity(kept.at(Sensor(9, 2)).Payload,
                                      {{kStatus, kept.at(kStatus).Payload},
                                       {Availability(9), kept.at(Availability(9)).Payload}});
  EXPECT_TRUE(entity9.Warnings.empty()) << entity9.Warnings.front();
  EXPECT_FALSE(entity9.Available);

  // The state: the meter's serial number, each parameter with the unit and decimal point
  // the meter reports, times with the local offset, the newest at the top.
  const std::regex local_time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+05:30)");
  const auto sim5 = sim.State(5);
  const QJsonObject state5 = Json(kept.at(State(5)).Payload);
  EXPECT_EQ(Keys(state5), (std::set<std::string>{"time", "serial", "p1", "p2", "p3"}));
  EXPECT_EQ(state5["serial"].toInteger(), std::stoi(sim5.at("serial")));
  const char* symbols[] = {"", "V", "A", "Hz"};  // the simulator's units 1, 2 and 13
  QString newest;
  for (int p = 1; p <= 3; ++p) {
    const std::string n = std::to_string(p);
    const QJsonObject param = state5["p" + QString::number(p)].toObject();
    EXPECT_EQ(Keys(param), (std::set<std::string>{"value", "unit", "dp", "time"})) << p;
    EXPECT_EQ(param["unit"].toString().toStdString(), symbols[p]) << p;
    EXPECT_EQ(std::to_string(param["dp"].toInt(-1)), sim5.at("dp" + n)) << p;
    EXPECT_TRUE(param["value"].isDouble()) << p;
    EXPECT_GE(param["value"].toDouble(), 0.0) << p;
    EXPECT_LE(param["value"].toDouble(), std::stod(sim5.at("scale" + n))) << p;
    EXPECT_TRUE(std::regex_match(param["time"].toString().toStdString(), local_time)) << p;
    newest = std::max(newest, param["time"].toString());
  }
  EXPECT_EQ(state5["time"].toString(), newest);
  const QJsonObject state7 = Json(kept.at(State(7)).Payload);
  EXPECT_EQ(Keys(state7), (std::set<std::string>{"time", "serial", "p1"}));
  EXPECT_EQ(state7["serial"].toInteger(), std::stoi(sim.State(7).at("serial")));
  EXPECT_EQ(Keys(state7["p1"].toObject()), (std::set<std::string>{"value", "dp", "time"}));
  EXPECT_EQ(state7["p1"].toObject()["dp"].toInt(), 3);

  // Home Assistant's sensor, whole.
  const std::string serial5 = sim5.at("serial");
  const QJsonObject expected = Json(R"({
    "unique_id": "orlenta_gw_line1_5_p1", "default_entity_id": "sensor.orlenta_gw_line1_5_p1",
    "name": "Parameter 1", "state_topic": "orlenta/gw/line1/5/state",
    "value_template": "{{ value_json.p1.value if value_json is defined and value_json.p1 is defined else 'None' }}",
    "unit_of_measurement": "V", "device_class": "voltage", "state_class": "measurement",
    "suggested_display_precision": 1,
    "availability": [{"topic": "orlenta/gw/status"}, {"topic": "orlenta/gw/line1/5/availability"},
                     {"topic": "orlenta/gw/line1/5/state",
                      "value_template": "{{ 'online' if value_json is defined and value_json.p1 is defined else 'offline' }}"}],
    "availability_mode": "all",
    "device": {"identifiers": ["orlenta_meter_gw_line1_5"], "name": "Boiler inlet", "model": "panel meter",
               "serial_number": ")" +
                                    serial5 + R"(", "hw_version": ")" + sim5.at("year") +
                                    R"(", "via_device": "orlenta_gateway_gw"},
    "origin": {"name": "orlenta-gateway", "sw_version": ")" ORLENTA_VERSION R"("}})");
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(Json(kept.at(Sensor(5, 1)).Payload), expected);
  // Home Assistant shows it, from what the broker keeps.
  const auto entity5 = RenderHaEntity(kept.at(Sensor(5, 1)).Payload, {{kStatus, kept.at(kStatus).Payload},
                                                                      {Availability(5), kept.at(Availability(5)).Payload},
                                                                      {State(5), kept.at(State(5)).Payload}});
  EXPECT_TRUE(entity5.Warnings.empty()) << entity5.Warnings.front();
  EXPECT_TRUE(entity5.Available);
  ASSERT_TRUE(entity5.State.has_value());
  EXPECT_EQ(std::stod(*entity5.State), state5["p1"].toObject()["value"].toDouble());
  EXPECT_EQ(Json(kept.at(Sensor(5, 3)).Payload)["device_class"].toString(), "frequency");
  const QJsonObject sensor7 = Json(kept.at(Sensor(7, 1)).Payload);
  EXPECT_FALSE(sensor7.contains("unit_of_measurement"));
  EXPECT_FALSE(sensor7.contains("device_class"));
  EXPECT_EQ(sensor7["suggested_display_precision"].toInt(-1), 0);

  // The gateway is the device its meters are reached through, online as its status says.
  const QJsonObject gateway = Json(kept.at(kGatewayConfig).Payload);
  EXPECT_EQ(gateway["device"].toObject()["identifiers"].toArray(), QJsonArray{"orlenta_gateway_gw"});
  EXPECT_EQ(gateway["device_class"].toString(), "connectivity");
  EXPECT_EQ(gateway["state_topic"].toString(), QString::fromStdString(kStatus));
  EXPECT_EQ(gateway["payload_on"].toString(), "online");
  EXPECT_EQ(gateway["payload_off"].toString(), "offline");
}

// The program itself comes back to a broker it lost (killed, and started again on its
// port at once) and publishes everything again, for a broker without persistence keeps
// nothing. The growing delays between its attempts, and each line it logs on the way,
// are seen to the millisecond in gateway_mqtt_clock_test.cpp.
TEST_F(GatewayMqttTest, ReconnectsToABrokerStartedAgainAndPublishesEverythingAgain) {
  SimProcess sim({"--address", "5"});
  StartBroker();
  auto live = std::make_unique<TMqttSubscriber>(broker_.Port());
  ASSERT_TRUE(live->Ready());
  ASSERT_TRUE(gateway_.Start(
      gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n", "min_publish_ms = 200\n"))));
  ASSERT_TRUE(live->WaitFor(State(5)));
  const int port = broker_.Port();
  broker_.Stop(SIGKILL);
  // It would try the port again on its own.
  live.reset();
  ASSERT_TRUE(gateway_.Logged("mqtt: broker lost")) << gateway_.Log();
  StartBroker(port);
  TMqttSubscriber after(port);
  ASSERT_TRUE(after.Ready());
  ASSERT_TRUE(RunUntil([&] { return Count(gateway_.Log(), "mqtt: broker connected") == 2; }, kWait)) << gateway_.Log();
  orlenta::testing::ExpectMeter5PublishedAgain(after, port);
  EXPECT_EQ(Count(gateway_.Log(), "mqtt: broker lost"), 1u) << gateway_.Log();
}

// On SIGTERM the gateway says "offline" for itself and each meter; killed, the broker says
// it for the gateway, from its will.
TEST_F(GatewayMqttTest, EndsOfflineWhetherStoppedOrKilled) {
  SimProcess sim({"--address", "5", "--address", "7"});
  StartBroker();
  struct TCase {
    int Signal;
    const char* Meters;  // the availability each meter is left with
  };
  for (const TCase& c : {TCase{SIGTERM, "offline"}, TCase{SIGKILL, "online"}}) {
    SCOPED_TRACE(c.Signal);
    TMqttSubscriber live(broker_.Port());
    // What the last case left is not what this one does.
    ASSERT_TRUE(live.Sync());
    const std::size_t kept5 = live.Count(Availability(5));
    const std::size_t kept7 = live.Count(Availability(7));
    gateway_.ClearLog();
    ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), kTwoMeters))));
    ASSERT_TRUE(live.WaitFor(Availability(5), Payload("online"), kWait, kept5));
    ASSERT_TRUE(live.WaitFor(Availability(7), Payload("online"), kWait, kept7));
    // What it saw of the status so far, the last case's retained "offline" among it.
    const std::size_t before = live.Count(kStatus);
    const auto signalled = Clock::now();
    gateway_.Signal(c.Signal);
    ASSERT_TRUE(live.WaitFor(kStatus, Payload("offline"), kWait, before));
    std::printf("[ measured ] signal %d: \"offline\" %lld ms later\n", c.Signal,
                Ms(live.Last(kStatus)->At - signalled));
    ASSERT_TRUE(gateway_.Ended());
    if (c.Signal == SIGTERM) {
      EXPECT_EQ(gateway_.ExitCode(), 0);
    }
    const auto kept = Kept();
    EXPECT_EQ(kept.at(kStatus).Payload, "offline");
    EXPECT_EQ(kept.at(Availability(5)).Payload, c.Meters);
    EXPECT_EQ(kept.at(Availability(7)).Payload, c.Meters);
  }
}

// Home Assistant, restarted, says so on its status topic: it is told the discovery again.
TEST_F(GatewayMqttTest, HomeAssistantComingOnlineIsToldTheDiscoveryAgain) {
  SimProcess sim({"--address", "5"});
  StartBroker();
  TMqttSubscriber live(broker_.Port());
  ASSERT_TRUE(live.Ready());
  // A state for every value: they show when the gateway has gone past what it was told.
  ASSERT_TRUE(gateway_.Start(
      gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n", "min_publish_ms = 0\n"))));
  // Each sensor is told again as the meter says who it is and how it measures; then
  // nothing more until something changes.
  ASSERT_TRUE(live.WaitFor(Sensor(5, 3), HasUnit()));
  ASSERT_TRUE(live.WaitForCount(State(5), live.Count(State(5)) + 2));
  const std::vector<std::string> topics = {kGatewayConfig, Sensor(5, 1), Sensor(5, 2), Sensor(5, 3)};
  std::map<std::string, std::size_t> told;
  for (const std::string& topic : topics) told[topic] = live.Count(topic);
  ASSERT_EQ(told[kGatewayConfig], 1u);

  // "offline" asks for nothing; "online" after it for everything, once.
  ASSERT_TRUE(live.Publish("homeassistant/status", "offline"));
  ASSERT_TRUE(live.Publish("homeassistant/status", "online"));
  ASSERT_TRUE(live.WaitForCount(Sensor(5, 3), told[Sensor(5, 3)] + 1));
  // The gateway takes what it is told in order, and publishes in order: states it sends
  // after that come after anything either message made it send.
  ASSERT_TRUE(live.WaitForCount(State(5), live.Count(State(5)) + 2));
  for (const std::string& topic : topics) {
    const std::vector<TMqttMessage> configs = live.Of(topic);
    ASSERT_EQ(configs.size(), told[topic] + 1) << topic;
    EXPECT_EQ(configs.back().Payload, configs[configs.size() - 2].Payload) << topic;
  }
}

// No broker at the start: the lines are polled all the same, and the broker is taken
// when it comes.
TEST_F(GatewayMqttTest, ServesWithoutTheBrokerAndConnectsWhenItComes) {
  SimProcess sim({"--address", "5"});
  const int port = orlenta::testing::FreeLoopbackPort();
  ASSERT_TRUE(
      gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n", "", port)), {"-v"}));
  ASSERT_TRUE(
      gateway_.Logged("mqtt: broker at 127.0.0.1:" + std::to_string(port) + " not reachable: Connection refused"))
      << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5): parameter 3 = ")) << gateway_.Log();

  StartBroker(port);
  ASSERT_TRUE(gateway_.Logged("mqtt: broker connected at 127.0.0.1:" + std::to_string(port))) << gateway_.Log();
  TMqttSubscriber view(port);
  ASSERT_TRUE(view.Ready());
  ASSERT_TRUE(view.WaitFor(kStatus, Payload("online")));
  ASSERT_TRUE(view.WaitFor(Availability(5), Payload("online")));
  ASSERT_TRUE(view.WaitFor(State(5), StateWith({"p1", "p2", "p3"})));
  EXPECT_EQ(Count(gateway_.Log(), "not reachable"), 1u) << gateway_.Log();
}

// A meter taken out by a reload leaves nothing behind: Home Assistant forgets its sensors,
// the broker its availability and state. The meter that stays is not disturbed; one
// configured anew starts again.
TEST_F(GatewayMqttTest, ReloadWithoutAMeterEmptiesItsTopics) {
  SimProcess sim({"--address", "5", "--address", "7"});
  StartBroker();
  TMqttSubscriber live(broker_.Port());
  ASSERT_TRUE(live.Ready());
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), kTwoMeters))));
  ASSERT_TRUE(live.WaitFor(Sensor(7, 3)));
  ASSERT_TRUE(live.WaitFor(Availability(5), Payload("online")));
  ASSERT_TRUE(live.WaitFor(Availability(7), Payload("online")));
  const std::size_t availability5 = live.Of(Availability(5)).size();

  gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n"));
  gateway_.Signal(SIGHUP);
  ASSERT_TRUE(gateway_.Logged("reload: done")) << gateway_.Log();
  for (const std::string& topic : {Availability(7), State(7), Sensor(7, 1), Sensor(7, 2), Sensor(7, 3)})
    EXPECT_TRUE(live.WaitFor(topic, Payload(""))) << topic;

  const auto kept = Kept();
  for (const auto& [topic, m] : kept) {
    EXPECT_EQ(topic.find("line1_7_"), std::string::npos) << topic;
    EXPECT_EQ(topic.find("line1/7/"), std::string::npos) << topic;
  }
  EXPECT_EQ(kept.at(Availability(5)).Payload, "online");
  EXPECT_TRUE(kept.contains(Sensor(5, 1)));
  EXPECT_TRUE(kept.contains(State(5)));
  EXPECT_EQ(live.Of(Availability(5)).size(), availability5);

  // Meter 5 renamed: a meter configured anew, offline until read again, its device
  // described under its new name.
  const std::size_t sensor5 = live.Count(Sensor(5, 1));
  gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\nname = \"Boiler outlet\"\n"));
  gateway_.Signal(SIGHUP);
  const auto renamed = [](const std::string& payload) {
    return Json(payload)["device"].toObject()["name"].toString() == "Boiler outlet";
  };
  ASSERT_TRUE(live.WaitFor(Sensor(5, 1), renamed, kWait, sensor5));
  ASSERT_TRUE(live.WaitFor(Availability(5), Payload("online"), kWait, availability5 + 1));
  const std::vector<TMqttMessage> after = live.Of(Availability(5));
  EXPECT_EQ(after[availability5].Payload, "offline");
  EXPECT_EQ(after.back().Payload, "online");
  EXPECT_TRUE(renamed(Kept().at(Sensor(5, 1)).Payload));
}

// The user's password from a file of its own, without its line end; a wrong one is told
// once however often the broker refuses it; a file that cannot be read is refused with
// the configuration, before anything runs. Never is it logged.
TEST_F(GatewayMqttTest, PasswordComesFromItsOwnFile) {
  SimProcess sim({"--address", "5"});
  const std::string passwords = dir_.filePath("passwords").toStdString();
  ASSERT_EQ(QProcess::execute(QStringLiteral(MOSQUITTO_PASSWD),
                              {"-c", "-b", QString::fromStdString(passwords), "gw", "s3cret-word"}),
            0);
  StartBroker(0, "allow_anonymous false\npassword_file " + passwords + "\n");
  const std::string file = dir_.filePath("gw.password").toStdString();
  struct TCase {
    const char* Content;
    std::string Told;
    const char* BrokerSays;  // at each attempt
    std::size_t Attempts;    // watched
  };
  for (const TCase& c : {
           TCase{"s3cret-word\r\n", "mqtt: broker connected", "as orlenta-gw", 1},
           TCase{"wrong\n", "refused the connection: Connection Refused: not authorised",
                 "disconnected, not authorised", 2},
       }) {
    SCOPED_TRACE(c.Told);
    QFile::remove(QString::fromStdString(file));
    {
      QFile secret(QString::fromStdString(file));
      ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
      secret.write(c.Content);
    }
    gateway_.ClearLog();
    const std::size_t broker_said = Count(broker_.Log(), c.BrokerSays);
    ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n",
                                                           "username = \"gw\"\npassword_file = \"" + file + "\"\n")),
                               {"-v"}));
    ASSERT_TRUE(gateway_.Logged(c.Told)) << gateway_.Log();
    // Refused again after the first delay: still one line.
    ASSERT_TRUE(RunUntil([&] { return Count(broker_.Log(), c.BrokerSays) >= broker_said + c.Attempts; }, kWait))
        << broker_.Log();
    EXPECT_EQ(Count(gateway_.Log(), c.Told), 1u) << gateway_.Log();
    EXPECT_EQ(gateway_.Log().find("s3cret"), std::string::npos) << gateway_.Log();
    gateway_.Signal(SIGTERM);
    ASSERT_TRUE(gateway_.Ended());
    // Ended cleanly, its port closed: Qt's lock on it is gone.
    EXPECT_EQ(gateway_.ExitCode(), 0) << gateway_.Log();
    EXPECT_EQ(SerialLockReport(sim.LinkPath()), "no lock file for " + sim.LinkPath() + "\n");
  }

  QFile::remove(QString::fromStdString(file));
  gateway_.ClearLog();
  const std::size_t connections = Count(broker_.Log(), "New connection");
  const QString config = gateway_.WriteConfig(
      Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n", "username = \"gw\"\npassword_file = \"" + file + "\"\n"));
  ASSERT_TRUE(gateway_.Start(config));
  ASSERT_TRUE(gateway_.Ended());
  EXPECT_EQ(gateway_.ExitCode(), 2);
  EXPECT_NE(gateway_.Log().find(config.toStdString() + ":"), std::string::npos) << gateway_.Log();
  EXPECT_NE(gateway_.Log().find(": mqtt.password_file: " + file + " cannot be read: no such file\n"), std::string::npos)
      << gateway_.Log();
  EXPECT_EQ(Count(broker_.Log(), "New connection"), connections) << broker_.Log();
}

// mqtts:// with the authority given: the broker is not there at first (libmosquitto
// takes a refused TLS connection for one still being made), then it comes. An
// authority that did not sign the broker's certificate connects never.
TEST_F(GatewayMqttTest, TlsWithTheAuthorityGiven) {
  const QString openssl = QStringLiteral(OPENSSL_PROGRAM);
  if (openssl.isEmpty()) GTEST_SKIP() << "no openssl program to make certificates with";
  const auto run = [&](const QStringList& args) { return QProcess::execute(openssl, args) == 0; };
  const QString d = dir_.path() + "/";
  const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  QFile ext(d + "ext.cnf");
  ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
  ext.write("subjectAltName=IP:127.0.0.1\n");
  ext.close();
  for (const char* ca : {"ca", "other-ca"})
    ASSERT_TRUE(run(
        QStringList{"req", "-x509"} + ec +
        QStringList{"-keyout", d + ca + ".key", "-out", d + ca + ".crt", "-days", "1", "-subj", "/CN=" + QString(ca)}));
  ASSERT_TRUE(run(QStringList{"req"} + ec +
                  QStringList{"-keyout", d + "server.key", "-out", d + "server.csr", "-subj", "/CN=127.0.0.1"}));
  ASSERT_TRUE(run({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey", d + "ca.key",
                   "-CAcreateserial", "-out", d + "server.crt", "-days", "1", "-extfile", d + "ext.cnf"}));
  const std::string tls = "cafile " + (d + "ca.crt").toStdString() + "\ncertfile " + (d + "server.crt").toStdString() +
                          "\nkeyfile " + (d + "server.key").toStdString() + "\n";

  SimProcess sim({"--address", "5"});
  const int port = orlenta::testing::FreeLoopbackPort();
  const auto config = [&](const QString& ca) {
    return std::regex_replace(
        Config(sim.LinkPath(), "[[line.meter]]\naddress = 5\n", "ca_file = \"" + ca.toStdString() + "\"\n", port),
        std::regex("mqtt://"), "mqtts://");
  };
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(config(d + "ca.crt"))));
  ASSERT_TRUE(gateway_.Logged("mqtt: broker at 127.0.0.1:" + std::to_string(port) + " not reachable"))
      << gateway_.Log();
  StartBroker(port, tls);
  ASSERT_TRUE(gateway_.Logged("mqtt: broker connected at 127.0.0.1:" + std::to_string(port))) << gateway_.Log();
  TMqttSubscriber view(port, (d + "ca.crt").toStdString());
  ASSERT_TRUE(view.Ready());
  ASSERT_TRUE(view.WaitFor(kStatus, Payload("online")));
  ASSERT_TRUE(view.WaitFor(State(5)));
  gateway_.Signal(SIGTERM);
  ASSERT_TRUE(gateway_.Ended());

  gateway_.ClearLog();
  const std::size_t handshakes = Count(broker_.Log(), "New connection");
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(config(d + "other-ca.crt"))));
  ASSERT_TRUE(gateway_.Logged("not reachable")) << gateway_.Log();
  // Tried again, and refused again: never connected.
  ASSERT_TRUE(RunUntil([&] { return Count(broker_.Log(), "New connection") >= handshakes + 2; }, kWait));
  EXPECT_EQ(Count(gateway_.Log(), "broker connected"), 0u) << gateway_.Log();
  EXPECT_EQ(Count(gateway_.Log(), "not reachable"), 1u) << gateway_.Log();
}

// SCADA's side: meter 5's sixteen input registers read over Modbus TCP every 20 ms, one
// request open at a time, on the test's event loop (a thread of its own would keep a
// sanitizer build from starting the broker again). What the test does without running
// the loop counts in an answer's time, a few milliseconds at most.
class TModbusPoller {
 public:
  explicit TModbusPoller(int port) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Take(); });
    QObject::connect(&timer_, &QTimer::timeout, [this] { Ask(); });
    socket_.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    timer_.start(20);
  }

  std::size_t Answers() const { return answers_; }
  // The longest an answer took, or the one awaited has waited so far.
  long long LongestMs() const { return open_ ? std::max(longest_ms_, Ms(Clock::now() - sent_)) : longest_ms_; }

 private:
  void Ask() {
    if (open_ || socket_.state() != QAbstractSocket::ConnectedState) return;
    ++transaction_;
    // MBAP: transaction, protocol 0, 6 bytes follow; unit 5, function 4, from 0, 16 registers.
    const char request[] = {static_cast<char>(transaction_ >> 8), static_cast<char>(transaction_), 0, 0, 0, 6, 5, 4, 0,
                            0, 0, 16};
    socket_.write(request, sizeof request);
    sent_ = Clock::now();
    open_ = true;
  }
  void Take() {
    buffer_ += socket_.readAll();
    while (buffer_.size() >= 6) {
      const auto byte = [&](int at) { return static_cast<unsigned char>(buffer_[at]); };
      const int length = byte(4) << 8 | byte(5);
      if (buffer_.size() < 6 + length) return;
      const int transaction = byte(0) << 8 | byte(1);
      buffer_.remove(0, 6 + length);
      if (!open_ || transaction != transaction_) continue;
      longest_ms_ = std::max(longest_ms_, Ms(Clock::now() - sent_));
      open_ = false;
      ++answers_;
    }
  }

  QTcpSocket socket_;
  QTimer timer_;
  QByteArray buffer_;
  quint16 transaction_ = 0;
  bool open_ = false;
  Clock::time_point sent_;
  long long longest_ms_ = 0;
  std::size_t answers_ = 0;
};

// The process that runs with this configuration file: found by its command line.
pid_t ProcessWith(const QString& config) {
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
    if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(config.toUtf8()))
      return pid;
  }
  return 0;
}

// Modbus TCP is served on the thread that hands MQTT its messages: nothing the broker does
// may keep an answer waiting. A SCADA client reads every 20 ms while the broker is killed
// and started again, and while a reload ends the broker session with the broker frozen,
// so that its last messages and the disconnect are never taken (the way out waits up to
// 2 s for them; a reload must not).
TEST_F(GatewayMqttTest, ModbusIsAnsweredOnTimeWhateverTheBrokerDoes) {
  // Loose: a stall of the serving thread is seconds; sanitizer builds on a busy machine
  // take a few tens of milliseconds now and then.
  constexpr long long kLongestAnswerMs = 500;
  SimProcess sim({"--address", "5", "--address", "7"});
  StartBroker();
  const int port = broker_.Port();
  const int modbus = orlenta::testing::FreeLoopbackPort({port});
  const auto config = [&](int min_publish_ms) {
    return Config(sim.LinkPath(), kTwoMeters, "min_publish_ms = " + std::to_string(min_publish_ms) + "\n") +
           ModbusAt(modbus);
  };
  // Every value published as it comes.
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(config(0))));
  ASSERT_TRUE(gateway_.Logged("modbus: listening")) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("mqtt: broker connected")) << gateway_.Log();
  TModbusPoller scada(modbus);
  const auto answered = [&](std::size_t more) {
    const std::size_t until = scada.Answers() + more;
    return RunUntil([&] { return scada.Answers() >= until; }, kWait);
  };
  ASSERT_TRUE(answered(10));

  broker_.Stop(SIGKILL);
  ASSERT_TRUE(gateway_.Logged("mqtt: broker lost")) << gateway_.Log();
  StartBroker(port);
  ASSERT_TRUE(RunUntil([&] { return Count(gateway_.Log(), "mqtt: broker connected") == 2; }, kWait))
      << gateway_.Log();
  ASSERT_TRUE(answered(10));
  EXPECT_LE(scada.LongestMs(), kLongestAnswerMs) << "with the broker killed and started again";

  // Frozen, it takes nothing more. A new min_publish_ms is a new broker session: the old
  // one says "offline" and ends, waiting for the broker.
  const pid_t broker_pid = ProcessWith(dir_.filePath(QStringLiteral("mosquitto.conf")));
  ASSERT_GT(broker_pid, 0);
  ASSERT_EQ(::kill(broker_pid, SIGSTOP), 0);
  gateway_.WriteConfig(config(100));
  gateway_.Signal(SIGHUP);
  ASSERT_TRUE(gateway_.Logged("reload: done")) << gateway_.Log();
  // Past the 2 s the old session may wait, and more.
  ASSERT_TRUE(answered(150));
  EXPECT_LE(scada.LongestMs(), kLongestAnswerMs) << "with a broker session ended while the broker was frozen";

  // Running again, the broker takes the new session.
  ASSERT_EQ(::kill(broker_pid, SIGCONT), 0);
  ASSERT_TRUE(RunUntil([&] { return Count(gateway_.Log(), "mqtt: broker connected") == 3; }, kWait))
      << gateway_.Log();
  ASSERT_TRUE(answered(10));
  EXPECT_LE(scada.LongestMs(), kLongestAnswerMs);
}

}  // namespace
