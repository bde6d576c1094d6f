// The broker left clean: orlenta-gateway against a real mosquitto started by the test and
// simulated meters, restarted on a configuration changed while it was stopped, renamed by
// a reload, and started over a manifest it did not write. Nothing it no longer publishes
// is left retained, and nothing of another client's is ever emptied. A twin of the same
// name is in gateway_mqtt_clock_test.cpp, on a test's clock.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/gateway_process.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/sim_process.h"

using orlenta::testing::GatewayProcess;
using orlenta::testing::SimProcess;
using orlenta::testing::TMqttBroker;
using orlenta::testing::TMqttMessage;
using orlenta::testing::TMqttSubscriber;

namespace {

constexpr int kWait = 15000;

const std::string kManifest = "orlenta/gw/manifest";
const std::string kStatus = "orlenta/gw/status";
std::string Meter(const std::string& line, int address, const std::string& what) {
  return "orlenta/gw/" + line + "/" + std::to_string(address) + "/" + what;
}
std::string Sensor(const std::string& line, int address, int param) {
  return "homeassistant/sensor/orlenta_gw_" + line + "_" + std::to_string(address) + "_p" + std::to_string(param) +
         "/config";
}

// The gateway acts on its old manifest once a connection has lasted the time within which
// a twin of its name would take it back; here, where there is no twin, at once.
QProcessEnvironment QuickToSettle() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORLENTA_TEST_MQTT_SETTLE_MS"), QStringLiteral("100"));
  return env;
}

// Published by gateway gw, whatever its configuration.
bool OfGw(const std::string& topic) {
  return topic.starts_with("orlenta/gw/") || topic.find("/orlenta_gw_") != std::string::npos ||
         topic.find("/orlenta_gw/") != std::string::npos;
}

// The topics a manifest names; none when it is no manifest.
std::set<std::string> Listed(const std::string& payload) {
  std::set<std::string> listed;
  for (const auto& topic : QJsonDocument::fromJson(QByteArray::fromStdString(payload))["topics"].toArray())
    listed.insert(topic.toString().toStdString());
  return listed;
}

class MqttCleanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(broker_.Start()) << broker_.Log();
    live_ = std::make_unique<TMqttSubscriber>(broker_.Port());
    ASSERT_TRUE(live_->Ready());
  }
  void TearDown() override {
    gateway_.Kill();
    if (HasFailure())
      std::fprintf(stderr, "gateway log:\n%s\nbroker log:\n%s\n", gateway_.Log().c_str(), broker_.Log().c_str());
  }

  std::string Config(const std::string& meters, const std::string& line = "line1", const std::string& name = "gw") {
    return "[gateway]\nname = \"" + name + "\"\n[[line]]\nname = \"" + line + "\"\ndevice = \"" + sim_.LinkPath() +
           "\"\ntimeout_ms = 200\nretry_s = 1\noffline_after = 2\n" + meters +
           "[mqtt]\nurl = \"mqtt://127.0.0.1:" + std::to_string(broker_.Port()) + "\"\n";
  }

  // Started, and through its first round trip: the manifest it publishes after taking
  // the old one has come. That manifest, "" when none came.
  std::string StartAndWaitForManifest(const std::string& config, const std::string& manifest = kManifest) {
    const std::size_t before = live_->Count(manifest);
    if (!gateway_.Start(gateway_.WriteConfig(config), {}, QuickToSettle())) return "";
    if (!live_->WaitFor(manifest, {}, kWait, before)) return "";
    return live_->Of(manifest)[before].Payload;
  }

  // Until each of the topics has come with something in it.
  bool WaitForAll(const std::vector<std::string>& topics) {
    return live_->WaitFor(
        [&](const std::vector<TMqttMessage>& messages) {
          return std::all_of(topics.begin(), topics.end(), [&](const std::string& topic) {
            return std::any_of(messages.begin(), messages.end(),
                               [&](const TMqttMessage& m) { return m.Topic == topic && !m.Payload.empty(); });
          });
        },
        kWait);
  }

  bool PublishRetained(const std::string& topic, const std::string& payload) {
    const std::size_t before = live_->Count(topic);
    return live_->Publish(topic, payload, true) && live_->WaitFor(topic, {}, kWait, before);
  }

  // What the broker keeps: the retained message of each topic, as a client subscribing
  // now gets it.
  std::map<std::string, std::string> Kept() {
    TMqttSubscriber view(broker_.Port());
    EXPECT_TRUE(view.Sync()) << "no subscription";
    std::map<std::string, std::string> kept;
    for (const TMqttMessage& m : view.Messages())
      if (m.Retained) kept.emplace(m.Topic, m.Payload);
    return kept;
  }

  QTemporaryDir dir_;
  SimProcess sim_{{"--address", "5", "--address", "7"}};
  TMqttBroker broker_{dir_.path().toStdString()};
  std::unique_ptr<TMqttSubscriber> live_;  // everything, from before the gateway starts
  GatewayProcess gateway_{dir_.path(), kWait};
};

// A configuration changed while the gateway was stopped: once it is started again the
// broker keeps nothing of what it no longer has, and everything it keeps of the gateway
// is named by the new manifest.
TEST_F(MqttCleanTest, WhatTheConfigurationNoLongerHasIsEmptiedAtTheNextStart) {
  const std::string two = "[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 7\n";
  const std::string five = "[[line.meter]]\naddress = 5\n";
  struct TCase {
    const char* What;
    std::string Before, After;
    std::vector<std::string> Gone;
  };
  for (const TCase& c : {
           TCase{"a meter taken out",
                 Config(two),
                 Config(five),
                 {Meter("line1", 7, "availability"), Meter("line1", 7, "state"), Sensor("line1", 7, 1),
                  Sensor("line1", 7, 3)}},
           TCase{"a line renamed",
                 Config(five),
                 Config(five, "boiler"),
                 {Meter("line1", 5, "availability"), Meter("line1", 5, "state"), Sensor("line1", 5, 1),
                  Sensor("line1", 5, 2)}},
           TCase{"a parameter no longer polled",
                 Config(five),
                 Config("[[line.meter]]\naddress = 5\nparameters = [1]\n"),
                 {Sensor("line1", 5, 2), Sensor("line1", 5, 3)}},
       }) {
    SCOPED_TRACE(c.What);
    const std::string first = StartAndWaitForManifest(c.Before);
    ASSERT_TRUE(WaitForAll(c.Gone));
    const std::set<std::string> listed = Listed(first);
    for (const std::string& topic : c.Gone) EXPECT_TRUE(listed.contains(topic)) << topic;
    ASSERT_EQ(gateway_.Stop(), 0);

    gateway_.ClearLog();
    const std::string second = StartAndWaitForManifest(c.After);
    ASSERT_FALSE(second.empty());
    const std::set<std::string> now_listed = Listed(second);
    const auto kept = Kept();
    for (const std::string& topic : c.Gone) {
      EXPECT_FALSE(kept.contains(topic)) << topic;
      EXPECT_FALSE(now_listed.contains(topic)) << topic;
    }
    for (const auto& [topic, payload] : kept) {
      if (OfGw(topic)) {
        EXPECT_TRUE(topic == kStatus || topic == kManifest || now_listed.contains(topic)) << topic;
      }
    }
    EXPECT_EQ(kept.at(kManifest), second);
    EXPECT_TRUE(gateway_.Logged("mqtt: emptied ")) << gateway_.Log();
    ASSERT_EQ(gateway_.Stop(), 0);
  }
}

// Renamed by a reload: everything under the old name is emptied, its status and manifest
// too, before anything goes out under the new one.
TEST_F(MqttCleanTest, ARenamedGatewayLeavesNothingUnderItsOldName) {
  const std::string meters = "[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 7\n";
  ASSERT_FALSE(StartAndWaitForManifest(Config(meters)).empty());
  ASSERT_TRUE(WaitForAll({Meter("line1", 5, "state"), Meter("line1", 7, "state"), Sensor("line1", 7, 3), kStatus}));
  ASSERT_TRUE(Kept().contains("homeassistant/binary_sensor/orlenta_gw/config"));

  const std::size_t from = live_->Messages().size();
  const std::size_t manifests = live_->Count("orlenta/gw2/manifest");
  gateway_.WriteConfig(Config(meters, "line1", "gw2"));
  gateway_.Signal(SIGHUP);
  ASSERT_TRUE(gateway_.Logged("reload: done")) << gateway_.Log();
  ASSERT_TRUE(live_->WaitFor("orlenta/gw2/manifest", {}, kWait, manifests));

  const auto kept = Kept();
  for (const auto& [topic, payload] : kept) EXPECT_FALSE(OfGw(topic)) << topic;
  EXPECT_EQ(kept.at("orlenta/gw2/status"), "online");
  EXPECT_TRUE(Listed(kept.at("orlenta/gw2/manifest")).contains("orlenta/gw2/line1/7/state"));

  // In order: the old name emptied, then the new one.
  const std::vector<TMqttMessage> messages = live_->Messages();
  std::size_t last_old = from;
  std::size_t first_new = messages.size();
  for (std::size_t i = from; i < messages.size(); ++i) {
    if (OfGw(messages[i].Topic)) last_old = i;
    if (messages[i].Topic.starts_with("orlenta/gw2/") && first_new == messages.size()) first_new = i;
  }
  EXPECT_LT(last_old, first_new);
}

// A manifest at ours that the gateway did not write, another gateway's or made by hand
// to name other clients' topics: what is not the gateway's stays as it was. The topic of
// ours it names is emptied, so the manifest was read.
TEST_F(MqttCleanTest, AManifestNotOurOwnEmptiesNothingOfOthers) {
  // Gateway gw2 on the same meters, left retained as a stopped gateway leaves it.
  const std::string gw2 =
      StartAndWaitForManifest(Config("[[line.meter]]\naddress = 5\n", "line1", "gw2"), "orlenta/gw2/manifest");
  ASSERT_FALSE(gw2.empty());
  ASSERT_TRUE(WaitForAll({"orlenta/gw2/line1/5/state", "homeassistant/sensor/orlenta_gw2_line1_5_p1/config"}));
  ASSERT_EQ(gateway_.Stop(), 0);
  // Another client's, under names like ours.
  const std::vector<std::string> others = {"other/client/state", "homeassistant/sensor/kitchen/config",
                                           "orlenta/gw-2/status", "orlenta/g/line1/5/state",
                                           "homeassistant/sensor/orlenta_gw-2_line1_5_p1/config"};
  for (const std::string& topic : others) ASSERT_TRUE(PublishRetained(topic, "theirs"));
  const auto before = Kept();

  QJsonArray hostile;
  for (const std::string& topic : others) hostile.append(QString::fromStdString(topic));
  for (const char* topic : {"#", "orlenta/#", "orlenta/+/status", "+/sensor/+/config", "orlenta/gw//state", "",
                            "/sensor/orlenta_gw_x/config", "orlenta/gw2/status", "orlenta/gw2/line1/5/state",
                            "homeassistant/sensor/orlenta_gw2_line1_5_p1/config"})
    hostile.append(topic);
  const std::string ours = "orlenta/gw/old/9/state";
  hostile.append(QString::fromStdString(ours));
  struct TCase {
    const char* What;
    std::string Manifest;
    bool OursEmptied;
  };
  for (const TCase& c : {
           TCase{"another gateway's", gw2, false},
           TCase{"made by hand",
                 QJsonDocument(QJsonObject{{"gateway", "gw"}, {"topics", hostile}}).toJson().toStdString(), true},
           TCase{"no JSON", "orlenta/gw2/status other/client/state", false},
       }) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(PublishRetained(ours, "stale"));
    ASSERT_TRUE(PublishRetained(kManifest, c.Manifest));
    ASSERT_FALSE(StartAndWaitForManifest(Config("[[line.meter]]\naddress = 5\n")).empty());
    const auto kept = Kept();
    for (const auto& [topic, payload] : before) {
      if (!OfGw(topic)) {
        EXPECT_EQ(kept.contains(topic) ? kept.at(topic) : "(none)", payload) << topic;
      }
    }
    EXPECT_EQ(!kept.contains(ours), c.OursEmptied);
    ASSERT_EQ(gateway_.Stop(), 0);
  }
}

}  // namespace
