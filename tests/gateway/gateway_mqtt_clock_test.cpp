// The gateway's MQTT side in this process, on a test's clock, against a real mosquitto
// started by the test (or a stand-in of the test's where mosquitto cannot play the part):
// the delays before trying a broker again and the time a broker has to answer pass on
// the test's clock, so that what takes the program many seconds is over in a few
// milliseconds of real time, and each delay is seen to the millisecond. What only the
// program shows (its will, signals, the reconnect as a process) stays in
// gateway_mqtt_test.cpp.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gateway_on_clock.h"
#include "tests/support/gateway_on_clock_broker_test.h"
#include "tests/support/gateway_topics.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/text_count.h"

using namespace std::chrono_literals;
using orlenta::TSteadyTime;
using namespace orlenta::testing;

namespace {

const std::string kMeter5 = "[[line.meter]]\naddress = 5\n";
const std::string kClash = "another gateway probably has the same gateway.name";
const std::string kManifest = "orlenta/gw/manifest";

QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

// What came as it was published, without what the broker kept from before.
std::vector<TMqttMessage> Published(std::vector<TMqttMessage> messages) {
  std::erase_if(messages, [](const TMqttMessage& m) { return m.Retained; });
  return messages;
}

class GatewayMqttClockTest : public TGatewayOnClockBrokerTest {
 protected:
  // A gateway of gateway_mqtt_test.cpp's configuration on one line of simulated meters
  // in memory (meter 5 unless `sim` says otherwise), and the broker at `port` (the
  // test's broker when 0).
  // line: the line's keys besides its name, device, time-out and retry; verbose: as -v.
  void StartGateway(const std::string& meters, const std::string& mqtt = "", int port = 0,
                    const std::vector<std::string>& sim = {"--address", "5"},
                    const std::string& line = "offline_after = 2\n", bool verbose = false) {
    const std::string config =
        "[gateway]\nname = \"gw\"\n[[line]]\nname = \"line1\"\ndevice = \"line1\"\ntimeout_ms = 200\nretry_s = 1\n" +
        line + meters + "[mqtt]\nurl = \"mqtt://127.0.0.1:" + std::to_string(port ? port : broker_.Port()) + "\"\n" + mqtt;
    std::string error;
    ASSERT_TRUE(gateway_.Start(config, {{"line1", sim}}, &error, verbose)) << error;
  }
};

// Online means values: a meter that answers who it is but gives no value stays offline,
// however often the line says it is back; and its availability goes out the moment the
// line finds it gone or back, whatever holds its states back.
TEST_F(GatewayMqttClockTest, AvailabilityFollowsGoodValuesAtOnce) {
  StartBroker();
  TMqttSubscriber& live = gateway_.Subscribe(broker_.Port());
  ASSERT_TRUE(live.Ready());
  // Whether a message on the topic with the payload came, after the first `after` on it.
  const auto came = [&](const std::string& topic, const std::string& payload, std::size_t after = 0) {
    const std::vector<TMqttMessage> of = live.Of(topic);
    return std::any_of(of.begin() + static_cast<long>(std::min(after, of.size())), of.end(),
                       [&](const TMqttMessage& m) { return m.Payload == payload; });
  };
  // States held back for long: availability never is.
  StartGateway("[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 7\n", "min_publish_ms = 60000\n", 0,
               {"--address", "5", "--address", "7"});
  ASSERT_TRUE(gateway_.RunUntil([&] { return came(Availability(7), "online"); }, 15s));

  ASSERT_EQ(gateway_.Sim("line1", "fault noreply cmd ReadValue address 7").rfind("ok", 0), 0u);
  const std::size_t faulted = live.Of(Availability(7)).size();
  ASSERT_TRUE(gateway_.Logged("meter 7 (meter 7) offline", 15s)) << gateway_.Log();
  // Seen as soon as the log says so, not when a state may go out: at the same time on the
  // gateway's clock.
  ASSERT_TRUE(came(Availability(7), "offline", faulted));
  EXPECT_EQ(live.Last(Availability(7))->At, gateway_.Clock().Now());
  // The line finds it again (it tells who it is), then loses it again over its values.
  const std::size_t offline_at = gateway_.Log().find("meter 7 (meter 7) offline");
  ASSERT_TRUE(gateway_.Logged("meter 7 (meter 7) online", 15s, offline_at)) << gateway_.Log();
  const std::size_t back_at = gateway_.Log().find("meter 7 (meter 7) online", offline_at);
  ASSERT_TRUE(gateway_.Logged("meter 7 (meter 7) offline", 15s, back_at)) << gateway_.Log();
  std::vector<TMqttMessage> since = live.Of(Availability(7));
  since.erase(since.begin(), since.begin() + static_cast<long>(faulted));
  ASSERT_EQ(since.size(), 1u);
  EXPECT_EQ(since[0].Payload, "offline");

  ASSERT_EQ(gateway_.Sim("line1", "clear").rfind("ok", 0), 0u);
  const TSteadyTime cleared = gateway_.Clock().Now();
  ASSERT_TRUE(gateway_.RunUntil([&] { return came(Availability(7), "online", faulted + 1); }, 15s));
  EXPECT_GT(live.Last(Availability(7))->At, cleared);
  // Meter 5 answered all along: online once, never offline after that.
  const std::vector<TMqttMessage> meter5 = live.Of(Availability(5));
  ASSERT_FALSE(meter5.empty());
  EXPECT_EQ(meter5.back().Payload, "online");
  EXPECT_EQ(std::count_if(meter5.begin(), meter5.end(), [](const TMqttMessage& m) { return m.Payload == "online"; }),
            1);
}

// At most one state per meter per min_publish_ms, and the newest values go out even when
// no value comes after them. Each state is stamped on the gateway's clock as it is
// published: the subscriber takes it before time goes on.
TEST_F(GatewayMqttClockTest, StatesAreRateLimitedYetTheNewestValueAlwaysGoesOut) {
  StartBroker();
  struct TCase {
    int MinPublishMs;
    std::size_t Intervals;  // watched
    long long ShortestMs;   // between two states; 0: not checked
    long long LongestMs;
  };
  for (const TCase& c : {TCase{0, 20, 0, 500}, TCase{1500, 3, 1500, 2200}}) {
    SCOPED_TRACE(c.MinPublishMs);
    TMqttSubscriber& live = gateway_.Subscribe(broker_.Port());
    ASSERT_TRUE(live.Ready());
    StartGateway(kMeter5, "min_publish_ms = " + std::to_string(c.MinPublishMs) + "\n");
    // The broker keeps the last case's state.
    ASSERT_TRUE(gateway_.RunUntil([&] { return live.Count(State(5)) >= c.Intervals + 2; }, 15s));
    const std::vector<TMqttMessage> states = Published(live.Of(State(5)));
    ASSERT_GE(states.size(), c.Intervals + 1);
    for (std::size_t i = 1; i < states.size(); ++i) {
      if (c.ShortestMs > 0) {
        EXPECT_GE(Ms(states[i].At - states[i - 1].At), c.ShortestMs) << i;
      }
      EXPECT_LE(Ms(states[i].At - states[i - 1].At), c.LongestMs) << i;
    }
    gateway_.Stop();
  }

  // A value read just after a state, and then nothing more: it still goes out, when the
  // interval is over.
  TMqttSubscriber& live = gateway_.Subscribe(broker_.Port());
  ASSERT_TRUE(live.Ready());
  const std::size_t g = gateway_.Started();
  StartGateway("[[line.meter]]\naddress = 5\nparameters = [1]\n", "min_publish_ms = 3000\n", 0, {"--address", "5"},
               "offline_after = 1000\n", true);
  ASSERT_TRUE(gateway_.RunUntil([&] { return !Published(live.Of(State(5))).empty(); }, 15s));
  const TSteadyTime first = Published(live.Of(State(5))).front().At;
  ASSERT_EQ(gateway_.Sim("line1", "value 1 222.5 5", g).rfind("ok", 0), 0u);
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5): parameter 1 = 222.500000", 15s, 0, g)) << gateway_.Log(g);
  // Silent, yet not offline within the interval: the value is still fresh when it goes.
  ASSERT_EQ(gateway_.Sim("line1", "fault noreply address 5", g).rfind("ok", 0), 0u);
  const TSteadyTime silent = gateway_.Clock().Now();
  const auto has_value = [](const std::string& payload) {
    return Json(payload)["p1"].toObject()["value"].toDouble() == 222.5;
  };
  ASSERT_TRUE(gateway_.RunUntil(
      [&] {
        const std::vector<TMqttMessage> states = live.Of(State(5));
        return std::any_of(states.begin(), states.end(), [&](const TMqttMessage& m) { return has_value(m.Payload); });
      },
      6s)) << [&] {
    std::string all;
    for (const TMqttMessage& m : live.Of(State(5)))
      all += std::to_string(Ms(m.At - first)) + (m.Retained ? " retained " : " ") + m.Payload + "\n";
    return all + "silent at " + std::to_string(Ms(silent - first)) + ", now " +
           std::to_string(Ms(gateway_.Clock().Now() - first));
  }();
  const auto last = live.Last(State(5));
  EXPECT_TRUE(has_value(last->Payload));
  EXPECT_GT(last->At, silent) << "held back until the interval was over";
  // Not before the interval from the state before it, to the millisecond.
  EXPECT_GE(Ms(last->At - first), 3000);
}

// The broker lost: tried again after about 1 s, then 2 s, then 4 s; once it is back,
// everything is published again, for a broker without persistence keeps nothing.
TEST_F(GatewayMqttClockTest, ReconnectsWithAGrowingDelayAndPublishesEverythingAgain) {
  StartBroker();
  auto live = std::make_unique<TMqttSubscriber>(broker_.Port());
  ASSERT_TRUE(live->Ready());
  StartGateway(kMeter5, "min_publish_ms = 200\n");
  ASSERT_TRUE(gateway_.RunUntil([&] { return live->Count(State(5)) > 0; }, 15s));
  const int port = broker_.Port();
  broker_.Stop(SIGKILL);
  // It would try the port again on its own.
  live.reset();
  // The gateway's time stands still until it has noticed.
  ASSERT_TRUE(gateway_.Await([&] { return Count(gateway_.Log(), "mqtt: broker lost") == 1; })) << gateway_.Log();

  // In the broker's place a listener that takes each attempt and drops it, to see when
  // they come: mosquitto cannot tell.
  QTcpServer stand_in;
  std::vector<TSteadyTime> attempts;
  QObject::connect(&stand_in, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = stand_in.nextPendingConnection()) {
      attempts.push_back(gateway_.Clock().Now());
      s->abort();
      s->deleteLater();
    }
  });
  ASSERT_TRUE(stand_in.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
  ASSERT_TRUE(gateway_.RunUntil([&] { return attempts.size() >= 2; }, 15s));
  stand_in.close();
  StartBroker(port);
  TMqttSubscriber after(port);
  ASSERT_TRUE(after.Ready());
  ASSERT_TRUE(gateway_.RunUntil([&] { return Count(gateway_.Log(), "mqtt: broker connected") == 2; }, 10s))
      << gateway_.Log();
  const TSteadyTime connected = gateway_.Clock().Now();
  // 1 s after the first failure, 2 s after the second, 4 s after the third, each ± a
  // quarter, to the millisecond on the gateway's clock.
  const long long second = Ms(attempts[1] - attempts[0]);
  const long long third = Ms(connected - attempts[1]);
  EXPECT_GE(second, 1500);
  EXPECT_LE(second, 2500);
  EXPECT_GE(third, 3000);
  EXPECT_LE(third, 5000);
  std::printf("[ measured ] attempts %lld ms apart, then connected %lld ms later\n", second, third);

  ExpectMeter5PublishedAgain(after, port);
  // Once per change, not per attempt.
  EXPECT_EQ(Count(gateway_.Log(), "mqtt: broker lost"), 1u) << gateway_.Log();
  EXPECT_EQ(Count(gateway_.Log(), "mqtt: broker connected"), 2u) << gateway_.Log();
  EXPECT_EQ(Count(gateway_.Log(), "not reachable"), 0u) << gateway_.Log();
}

// Two gateways of one gateway.name take the session from each other at every connection.
// Each says so once, naming the client id, and backs off as from a broker that is down,
// the connections cut short counting as failures: within 25 s they settle to a few
// status messages, where a fight at a constant delay would give one every second or so.
TEST_F(GatewayMqttClockTest, TwoGatewaysOfOneNameBackOffAndSayWhy) {
  StartBroker();
  // Each status stamped on the gateways' clock as it was published.
  TMqttSubscriber& live = gateway_.Subscribe(broker_.Port());
  ASSERT_TRUE(live.Ready());
  StartGateway(kMeter5);
  ASSERT_TRUE(gateway_.Logged("mqtt: broker connected", 15s)) << gateway_.Log();
  ASSERT_TRUE(live.WaitFor(kStatus, [](const std::string& p) { return p == "online"; }));

  const TSteadyTime from = gateway_.Clock().Now();
  StartGateway(kMeter5);
  constexpr auto kWatched = 25s;
  ASSERT_TRUE(gateway_.Pass(kWatched));
  std::vector<TSteadyTime> statuses;
  for (const TMqttMessage& m : live.Of(kStatus))
    if (!m.Retained && m.At >= from) statuses.push_back(m.At);
  const auto late =
      std::count_if(statuses.begin(), statuses.end(), [&](TSteadyTime at) { return at - from >= kWatched / 2; });
  std::printf("[ measured ] %zu status messages in %lld s, %ld in its second half\n", statuses.size(),
              static_cast<long long>(kWatched.count()), static_cast<long>(late));
  // Each connection says "online", each takeover the will "offline": growing delays of
  // 1, 2, 4, 8 s give about 17; a constant one of 1 s about 50.
  EXPECT_LE(statuses.size(), 24u);
  EXPECT_LE(late, 6);
  EXPECT_GE(statuses.size(), 4u) << "the two never took the session from each other";
  for (std::size_t g = 0; g < 2; ++g) {
    const std::string log = gateway_.Log(g);
    EXPECT_EQ(Count(log, kClash), 1u) << log;
    const auto line = log.find(kClash);
    if (line != std::string::npos) {
      const std::string told = log.substr(log.rfind('\n', line) + 1, line - log.rfind('\n', line));
      EXPECT_NE(told.find("the session of orlenta-gw"), std::string::npos) << told;
    }
  }
}

// A second gateway of the same name with less to poll (a cloned card, edited): its
// connection is taken back by the first within seconds, so it never empties what the
// first keeps, however the two fight over the session. Both act on the old manifest
// only once a connection has lasted the 10 s of a real gateway.
TEST_F(GatewayMqttClockTest, ATwinOfTheSameNameEmptiesNothingOfTheOther) {
  StartBroker();
  TMqttSubscriber live(broker_.Port());
  ASSERT_TRUE(live.Ready());
  StartGateway("[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 7\n", "", 0,
               {"--address", "5", "--address", "7"});
  ASSERT_TRUE(gateway_.RunUntil([&] { return live.Count(kManifest) > 0; }, 30s)) << gateway_.Log();
  ASSERT_FALSE(live.Of(kManifest).front().Payload.empty());
  const auto has = [&](const std::string& topic) {
    const std::vector<TMqttMessage> of = live.Of(topic);
    return std::any_of(of.begin(), of.end(), [](const TMqttMessage& m) { return !m.Payload.empty(); });
  };
  ASSERT_TRUE(gateway_.RunUntil([&] { return has(State(7)) && has(Sensor(7, 1)); }, 15s));
  const std::size_t from = live.Messages().size();
  StartGateway(kMeter5);
  ASSERT_TRUE(gateway_.Logged("probably has the same gateway.name", 15s, 0, 1)) << gateway_.Log(1);
  ASSERT_TRUE(gateway_.Pass(12s));
  // Whatever the broker passed on meanwhile has come.
  ASSERT_TRUE(live.Sync());
  const std::vector<TMqttMessage> messages = live.Messages();
  for (std::size_t i = from; i < messages.size(); ++i) {
    const std::string& topic = messages[i].Topic;
    if (topic.find("/7/") != std::string::npos || topic.find("_7_") != std::string::npos) {
      EXPECT_FALSE(messages[i].Payload.empty()) << topic << " emptied";
    }
  }
  EXPECT_EQ(gateway_.Log(1).find("mqtt: emptied "), std::string::npos) << gateway_.Log(1);
}

// A broker that takes the connection and never answers it is given up after 10 s and
// tried again. mosquitto always answers: a silent listener stands in for the broker.
TEST_F(GatewayMqttClockTest, BrokerThatNeverAnswersIsGivenUpAndTriedAgain) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  std::vector<TSteadyTime> attempts;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (silent.nextPendingConnection()) attempts.push_back(gateway_.Clock().Now());
  });
  gateway_.AnswersNeverCome();
  StartGateway(kMeter5, "", silent.serverPort());
  ASSERT_TRUE(gateway_.RunUntil([&] { return !attempts.empty(); }, 15s));
  ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) online", 15s)) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("not reachable: no answer to the connection; trying again", 15s)) << gateway_.Log();
  // Given up 10 s after the attempt came, to the millisecond on the gateway's clock.
  EXPECT_EQ(Ms(gateway_.Clock().Now() - attempts[0]), 10000);
  ASSERT_TRUE(gateway_.RunUntil([&] { return attempts.size() >= 2; }, 15s));
  // And tried again 1 s later, ± a quarter.
  EXPECT_GE(Ms(attempts[1] - attempts[0]), 10000 + 750);
  EXPECT_LE(Ms(attempts[1] - attempts[0]), 10000 + 1250);
  EXPECT_EQ(Count(gateway_.Log(), "not reachable"), 1u) << gateway_.Log();
}

}  // namespace
