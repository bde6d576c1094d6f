// A meter's line side as MQTT, Modbus and Home Assistant show it, with the gateway in
// this process on simulated meters in memory and a test's clock, against a real
// mosquitto: a parameter that stops answering while its meter goes on, and a meter back
// from an outage. The simulator's traffic log (-v) tells when each value was asked, on
// the line's clock; Modbus is read through a real libmodbus client, Home Assistant's
// entities rendered by the real Jinja2 from what the broker keeps.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gateway_on_clock.h"
#include "tests/support/gateway_on_clock_broker_test.h"
#include "tests/support/gateway_topics.h"
#include "tests/support/ha_entity.h"
#include "tests/support/modbus_on_clock.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/text_count.h"

using namespace std::chrono_literals;
using orlenta::TSteadyTime;
using namespace orlenta::testing;

namespace {

constexpr auto kWait = 15s;

// Meter 9, named, first on the line, and meter 5 after it: the faults are put on 9.
const std::string kPumpAndMeter5 = "[[line.meter]]\naddress = 9\nname = \"Pump 5\"\n[[line.meter]]\naddress = 5\n";

QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

bool Ok(const std::string& reply) { return reply.rfind("ok", 0) == 0; }

// A state that holds every one of these parameters.
std::function<bool(const std::string&)> StateWith(std::vector<std::string> params) {
  return [params](const std::string& payload) {
    const QJsonObject state = Json(payload);
    return std::all_of(params.begin(), params.end(),
                       [&](const std::string& p) { return state.contains(QString::fromStdString(p)); });
  };
}

// A number as the simulator's control line takes it, whatever the locale.
std::string Text(float value) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return std::string(text.data(), end);
}

// A meter's registers from 0 on with this status word, each parameter's value as its bit
// says: a real number when set, NaN when clear.
bool Shows(const std::vector<std::uint16_t>& r, std::uint16_t status) {
  if (r.size() < 8 || r[6] != status) return false;
  for (std::uint16_t p = 1; p <= 3; ++p) {
    const float value = FloatAt(r, (p - 1) * 2u);
    if ((status >> p & 1) ? !(value >= 0) : !std::isnan(value)) return false;
  }
  return true;
}

// A value request the simulator took, from its traffic log (-v): when it came, in seconds
// on the line's clock, and whether it was answered.
struct TValueAsked {
  double AtS = 0;
  bool Answered = false;
};

// Those for one parameter of a meter, in order; one whose outcome is not logged yet is
// left out.
std::vector<TValueAsked> ValueRequests(const std::string& log, int address, int param) {
  static const std::regex request(
      R"((\d+\.\d+) RX [0-9A-F]{2} [0-9A-F]{2} 40 ([0-9A-F]{2}) [0-9A-F]{2} [0-9A-F]{2} \| ReadValue to (\d+))");
  const std::string answer = " | ReadValue from " + std::to_string(address);
  std::vector<TValueAsked> asked;
  bool open = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // The line after a request tells what became of it: its reply, or a note that none went.
    if (std::exchange(open, false)) {
      asked.back().Answered = line.find(" TX ") != std::string::npos && line.find(answer) != std::string::npos;
      continue;
    }
    std::smatch m;
    if (line.find("| ReadValue to ") == std::string::npos || !std::regex_match(line, m, request)) continue;
    if (std::stoi(m[3]) != address || std::stoi(m[2], nullptr, 16) != param) continue;
    double at = 0;
    std::from_chars(&*m[1].first, &*m[1].second, at);
    asked.push_back({at, false});
    open = true;
  }
  if (open) asked.pop_back();
  return asked;
}

std::size_t AnsweredBetween(const std::vector<TValueAsked>& asked, double from_s, double to_s) {
  return static_cast<std::size_t>(std::count_if(
      asked.begin(), asked.end(), [&](const TValueAsked& a) { return a.Answered && a.AtS > from_s && a.AtS < to_s; }));
}

// Home Assistant's entity of a parameter of meter 9 from these messages in order, its
// configuration the last one among them.
HaEntity Entity9(const std::vector<TMqttMessage>& messages, int param) {
  std::string config;
  std::vector<std::pair<std::string, std::string>> heard;
  for (const TMqttMessage& m : messages) {
    if (m.Topic == Sensor(9, param)) config = m.Payload;
    heard.emplace_back(m.Topic, m.Payload);
  }
  return RenderHaEntity(config, heard);
}

// Whether a message on the topic came, after the first `after` of them, whose payload
// satisfies the condition.
bool Came(const TMqttSubscriber& live, const std::string& topic, const std::function<bool(const std::string&)>& payload,
          std::size_t after = 0) {
  const std::vector<TMqttMessage> of = live.Of(topic);
  return std::any_of(of.begin() + static_cast<long>(std::min(after, of.size())), of.end(),
                     [&](const TMqttMessage& m) { return payload(m.Payload); });
}

class GatewayMqttLineOnClockTest : public TGatewayOnClockBrokerTest {
 protected:
  // The gateway on meters 9 and 5 (orlenta-sim's arguments `sim`), with Modbus TCP on a
  // port of its own besides MQTT: that port, or 0 when the gateway did not start.
  // line: the line's keys besides its name, device, time-out and retry.
  int StartPumpAndMeter5(const std::vector<std::string>& sim, const std::string& mqtt, const std::string& line) {
    const std::string config =
        "[gateway]\nname = \"gw\"\n[[line]]\nname = \"line1\"\ndevice = \"line1\"\ntimeout_ms = 200\nretry_s = 1\n" +
        line + kPumpAndMeter5 + "[mqtt]\nurl = \"mqtt://127.0.0.1:" + std::to_string(broker_.Port()) + "\"\n" + mqtt +
        "[modbus]\nlisten = \"127.0.0.1:0\"\n";
    std::string error;
    EXPECT_TRUE(gateway_.Start(config, {{"line1", sim}}, &error)) << error;
    return gateway_.Started() ? gateway_.Gateway().ModbusPort() : 0;
  }
};

// A parameter of a meter that answers no more while the meter does: its value is left
// out wherever it is no longer fresh (NaN over Modbus, out of the state, unavailable in
// Home Assistant) while the meter's other values go on; it is asked once a retry period,
// so that it costs the line one time-out a period; told once each way in the log, and
// back with its first good read. The meter is never offline, the other meter untouched.
TEST_F(GatewayMqttLineOnClockTest, AParameterThatStopsAnsweringIsLeftOutWhileItsMeterGoesOn) {
  StartBroker();
  TMqttSubscriber& live = gateway_.Subscribe(broker_.Port());
  ASSERT_TRUE(live.Ready());
  const int modbus = StartPumpAndMeter5({"--address", "9", "--address", "5", "-v"}, "min_publish_ms = 200\n",
                                        "offline_after = 2\nstale_s = 1\npause_ms = 20\n");
  ASSERT_NE(modbus, 0);
  ASSERT_TRUE(gateway_.RunUntil([&] { return Came(live, State(9), StateWith({"p1", "p2", "p3"})); }, kWait));
  const auto has_unit = [](const std::string& payload) { return Json(payload).contains("unit_of_measurement"); };
  for (int p = 1; p <= 3; ++p) ASSERT_TRUE(gateway_.RunUntil([&] { return Came(live, Sensor(9, p), has_unit); }, kWait)) << p;
  TModbusOnClock client(gateway_, modbus);
  ASSERT_TRUE(client.Connected());
  const auto read = [&](int unit) { return client.Read(unit, 4, 0, 16); };
  ASSERT_TRUE(gateway_.RunUntil([&] { return Shows(read(9), 0xF) && Shows(read(5), 0xF); }, kWait));

  const std::size_t availability9 = live.Count(Availability(9));
  const std::size_t availability5 = live.Count(Availability(5));
  ASSERT_TRUE(Ok(gateway_.Sim("line1", "fault noreply cmd ReadValue param 2 address 9")));
  const TSteadyTime silenced = gateway_.Clock().Now();
  const std::size_t log_from = gateway_.Log().size();
  ASSERT_TRUE(gateway_.Logged("line line1: meter 9 (Pump 5): parameter 2 not answering; asked again every 1 s\n",
                              kWait, log_from))
      << gateway_.Log();
  // stale_s after its last value, parameter 2 is NaN with its bit clear; 1 and 3 go on.
  std::vector<std::uint16_t> r;
  ASSERT_TRUE(gateway_.RunUntil([&] { return Shows(r = read(9), 0xB); }, kWait));
  const std::uint16_t oldest_then = r[7];
  const std::size_t states_then = live.Count(State(9));

  // Its first offline_after requests fail, then it is asked once a period: watched over
  // two periods, with every read of the two meters alike all the while.
  const std::string& traffic = gateway_.Line("line1").TrafficText();
  std::vector<TValueAsked> silent;
  int misread = 0;
  ASSERT_TRUE(gateway_.RunUntil(
      [&] {
        if (!Shows(read(9), 0xB) || !Shows(read(5), 0xF)) ++misread;
        silent = ValueRequests(traffic, 9, 2);
        std::erase_if(silent, [](const TValueAsked& a) { return a.Answered; });
        return silent.size() >= 4;
      },
      kWait));
  EXPECT_EQ(misread, 0);
  for (std::size_t i = 2; i < silent.size(); ++i) {
    SCOPED_TRACE(i);
    // retry_s 1 from its last failure; loose above, to catch one asked too often only.
    EXPECT_GE(silent[i].AtS - silent[i - 1].AtS, 0.95);
    EXPECT_LE(silent[i].AtS - silent[i - 1].AtS, 3.0);
    // Its meter's other values come all the while.
    for (int other : {1, 3})
      EXPECT_GE(AnsweredBetween(ValueRequests(traffic, 9, other), silent[i - 1].AtS, silent[i].AtS), 3u) << other;
  }
  // Register 7: the age of the oldest value, parameter 2's, read just before the fault.
  r = read(9);
  ASSERT_EQ(r.size(), 16u);
  const double since_s = std::chrono::duration<double>(gateway_.Clock().Now() - silenced).count();
  EXPECT_GE(r[7], oldest_then + 1);
  EXPECT_GE(r[7], since_s - 1);
  EXPECT_LE(r[7], since_s + 1);
  EXPECT_LE(read(5)[7], 1);

  // The states since hold parameters 1 and 3 and not 2; Home Assistant shows 1 and 3.
  const auto without_p2 = [](const std::string& payload) {
    return StateWith({"p1", "p3"})(payload) && !Json(payload).contains("p2");
  };
  ASSERT_TRUE(gateway_.RunUntil([&] { return Came(live, State(9), without_p2, states_then); }, kWait));
  const auto home_assistant = [&](const std::set<int>& available) {
    const auto kept = Kept(broker_.Port());
    std::vector<TMqttMessage> heard;
    for (const std::string& topic : {Sensor(9, 1), Sensor(9, 2), Sensor(9, 3), kStatus, Availability(9), State(9)}) {
      ASSERT_TRUE(kept.contains(topic)) << topic;
      heard.push_back(kept.at(topic));
    }
    const QJsonObject state = Json(heard.back().Payload);
    for (int p = 1; p <= 3; ++p) {
      SCOPED_TRACE(p);
      const auto entity = Entity9(heard, p);
      EXPECT_TRUE(entity.Warnings.empty()) << entity.Warnings.front();
      EXPECT_EQ(entity.Available, available.contains(p));
      if (!available.contains(p)) continue;
      ASSERT_TRUE(entity.State.has_value());
      EXPECT_EQ(std::stod(*entity.State), state["p" + QString::number(p)].toObject()["value"].toDouble());
    }
  };
  home_assistant({1, 3});

  // Answering again: back with its first good read, in Modbus as the log tells of it.
  ASSERT_TRUE(Ok(gateway_.Sim("line1", "clear")));
  const std::size_t states_cleared = live.Count(State(9));
  ASSERT_TRUE(gateway_.Logged("line line1: meter 9 (Pump 5): parameter 2 answers again\n", kWait, log_from))
      << gateway_.Log();
  EXPECT_TRUE(Shows(read(9), 0xF));
  ASSERT_TRUE(
      gateway_.RunUntil([&] { return Came(live, State(9), StateWith({"p1", "p2", "p3"}), states_cleared); }, kWait));
  home_assistant({1, 2, 3});

  // Every state from the first without parameter 2 until the fault was cleared is without it.
  const std::vector<TMqttMessage> states = live.Of(State(9));
  const auto first = std::find_if(states.begin() + static_cast<long>(states_then), states.end(),
                                  [&](const TMqttMessage& m) { return without_p2(m.Payload); });
  ASSERT_LT(first - states.begin(), static_cast<long>(states_cleared));
  for (auto s = first; s != states.begin() + static_cast<long>(states_cleared); ++s)
    EXPECT_TRUE(without_p2(s->Payload)) << s->Payload;
  // Told once each way; neither meter ever offline.
  const std::string log = gateway_.Log().substr(log_from);
  EXPECT_EQ(Count(log, "parameter 2 not answering"), 1u) << log;
  EXPECT_EQ(Count(log, "parameter 2 answers again"), 1u) << log;
  EXPECT_EQ(Count(log, "meter 5 (meter 5): parameter"), 0u) << log;
  EXPECT_EQ(Count(log, ") offline"), 0u) << log;
  EXPECT_EQ(live.Count(Availability(9)), availability9);
  EXPECT_EQ(live.Count(Availability(5)), availability5);
}

// Back from an outage, a meter shows only what it read since: its values from before are
// younger than stale_s, yet none of them shows, neither over Modbus, nor in the first
// state with the meter online again, nor in Home Assistant in between.
TEST_F(GatewayMqttLineOnClockTest, BackFromAnOutageAMeterShowsOnlyWhatItReadSince) {
  StartBroker();
  TMqttSubscriber& live = gateway_.Subscribe(broker_.Port());
  ASSERT_TRUE(live.Ready());
  // A state for each value at once, so that none is held back to go out during the
  // outage; values paced, as the program's test has them. Its characteristics are read
  // slowly, so that the meter is online a while before its first value comes again.
  const int modbus =
      StartPumpAndMeter5({"--address", "9", "--address", "5", "--fault", "delay,80,cmd,ReadParamInfo,address,9"},
                         "min_publish_ms = 0\n", "offline_after = 2\nstale_s = 60\npause_ms = 20\n");
  ASSERT_NE(modbus, 0);
  // Numbers of the test's own before the outage and others after it, so that one from
  // before is known wherever it shows. Set before any time passed: nothing was read yet.
  const std::array<float, 4> before{0, 111.5f, 2.5f, 33.5f};
  const std::array<float, 4> after{0, 222.5f, 3.5f, 44.5f};
  const auto set_values = [&](const std::array<float, 4>& values) {
    for (int p = 1; p <= 3; ++p)
      ASSERT_TRUE(Ok(gateway_.Sim("line1", "value " + std::to_string(p) + " " + Text(values[p]) + " 9"))) << p;
  };
  set_values(before);
  const auto holds = [](const std::array<float, 4>& values) {
    return [values](const std::string& payload) {
      const QJsonObject state = Json(payload);
      return std::all_of(values.begin() + 1, values.end(), [&, p = 0](float v) mutable {
        return state["p" + QString::number(++p)].toObject()["value"].toDouble(-1) == v;
      });
    };
  };
  ASSERT_TRUE(gateway_.RunUntil([&] { return Came(live, State(9), holds(before)); }, kWait));
  TModbusOnClock client(gateway_, modbus);
  ASSERT_TRUE(client.Connected());

  // Its next three requests unanswered: each of its parameters failed, an outage. Then
  // it answers again, asked once retry_s is over.
  const std::size_t availability_before = live.Count(Availability(9));
  ASSERT_TRUE(Ok(gateway_.Sim("line1", "fault noreply next 3 address 9")));
  ASSERT_TRUE(gateway_.Logged("line line1: meter 9 (Pump 5) offline", kWait)) << gateway_.Log();
  const QDateTime outage = QDateTime::fromMSecsSinceEpoch(gateway_.Clock().WallMs(), QTimeZone::utc());
  int exception = 0;
  EXPECT_TRUE(client.Read(9, 4, 0, 6, &exception).empty());
  EXPECT_EQ(exception, 0x0B);
  set_values(after);

  // Until each value is read again, what Modbus serves is NaN with its bit clear, or
  // the number read since with its bit set: never one from before. Read at every alarm
  // of the gateway's clock, so that no state it passes through is missed.
  std::vector<std::string> wrong;
  int online_without_values = 0;
  ASSERT_TRUE(gateway_.RunUntil(
      [&] {
        const std::vector<std::uint16_t> r = client.Read(9, 4, 0, 8, &exception);
        if (r.empty()) {
          if (exception != 0x0B) wrong.push_back("exception " + std::to_string(exception));
          return false;
        }
        for (std::uint16_t p = 1; p <= 3; ++p) {
          const float value = FloatAt(r, (p - 1) * 2u);
          if ((r[6] >> p & 1) ? value != after[p] : !std::isnan(value))
            wrong.push_back("status " + std::to_string(r[6]) + ", parameter " + std::to_string(p) + " " + Text(value));
        }
        if (r[6] == 1) ++online_without_values;
        return r[6] == 0xF;
      },
      kWait));
  EXPECT_TRUE(wrong.empty()) << wrong.front();
  EXPECT_GT(online_without_values, 0) << "the meter was never seen online before its first value";

  // MQTT: the availability "online" after the outage, then the first state after it.
  std::vector<TMqttMessage> messages;
  std::size_t online_at = 0;
  std::size_t state_at = 0;
  ASSERT_TRUE(gateway_.RunUntil(
      [&] {
        messages = live.Messages();
        std::size_t seen = 0;
        online_at = state_at = 0;
        for (std::size_t i = 0; i < messages.size() && !state_at; ++i) {
          if (!online_at && messages[i].Topic == Availability(9) && ++seen > availability_before &&
              messages[i].Payload == "online")
            online_at = i;
          else if (online_at && messages[i].Topic == State(9))
            state_at = i;
        }
        return state_at != 0;
      },
      kWait));
  // Home Assistant, having heard all up to "online", shows none of the values from before.
  const std::vector<TMqttMessage> to_online(messages.begin(), messages.begin() + static_cast<long>(online_at) + 1);
  for (int p = 1; p <= 3; ++p) {
    const auto entity = Entity9(to_online, p);
    EXPECT_FALSE(entity.Available) << p << ": " << entity.State.value_or("unknown");
  }
  // The first state holds only what was read since the meter was lost, and Home
  // Assistant shows each of it, the rest unavailable.
  const QJsonObject state = Json(messages[state_at].Payload);
  const std::vector<TMqttMessage> to_state(messages.begin(), messages.begin() + static_cast<long>(state_at) + 1);
  int held = 0;
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    const QJsonObject param = state["p" + QString::number(p)].toObject();
    const auto entity = Entity9(to_state, p);
    EXPECT_TRUE(entity.Warnings.empty()) << entity.Warnings.front();
    EXPECT_EQ(entity.Available, !param.isEmpty());
    if (param.isEmpty()) continue;
    ++held;
    EXPECT_EQ(param["value"].toDouble(), after[p]);
    const QDateTime time = QDateTime::fromString(param["time"].toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(time.isValid()) << param["time"].toString().toStdString();
    EXPECT_GT(time, outage) << param["time"].toString().toStdString();
    ASSERT_TRUE(entity.State.has_value());
    EXPECT_EQ(std::stod(*entity.State), after[p]);
  }
  EXPECT_GE(held, 1) << messages[state_at].Payload;
}

}  // namespace
