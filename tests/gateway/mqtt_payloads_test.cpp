// What the gateway publishes, without a broker: topics, the state line, Home Assistant's
// configurations, and the delay before a broker is tried again.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <ctime>

#include "gateway/MqttPayloads.h"
#include "gateway/RetryDelay.h"

namespace orlenta::gateway {
namespace {

// Checks the gateway's topics, payloads and retry delay against literal expected values. A test
// takes a meter record from Meter(), adds readings through Read() and passes it to the payload
// builders. The state line is compared as text, so its key order and spacing count; configurations
// are parsed first, so there only content counts. The fixture sets the process's time zone before
// its first test, which the expected local times rely on; the retry delay needs no fixture.
const TMqttTopics kTopics{"orlenta", "boiler-room", "homeassistant"};
// Same line and address as the record Meter() builds, so the topics checked by themselves agree
// with those expected inside the configurations.
const TMeterKey kMeter{"line1", 5};

// Text that does not parse fails the test with the text shown, then yields an empty object, so the
// caller carries on. EXPECT is used because ASSERT cannot return from a function with a result.
QJsonObject Json(const std::string& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return doc.object();
}

QDateTime Utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

// An identified meter with no readings yet. In the identity, 12000 is the serial number and the
// last 3 is the number of parameters the meter has.
TMeterRecord Meter() {
  TMeterRecord meter;
  meter.Line = "line1";
  meter.Config.Address = 5;
  meter.Config.Name = "Boiler inlet";
  meter.State = TMeterState::Online;
  meter.Identity = TMeterIdentity{12000, 2024, 3};
  return meter;
}

// Replaces the whole entry for the parameter. Unit and dp are the meter's codes, not a symbol or a
// count of digits.
void Read(TMeterRecord& meter, std::uint8_t param, double value, std::uint8_t unit, std::uint8_t dp, const char* utc) {
  meter.Params[param] = {true, value, unit, dp, {}, Utc(utc)};
}

// Local time is the gateway's: 5 h 30 min east of UTC here, so that neither the hour nor
// the minutes of the offset can pass by chance.
class MqttPayloadsTest : public ::testing::Test {
 protected:
  // In a POSIX TZ string the sign is reversed, so -5:30 means east: 07:00 UTC becomes 12:30+05:30.
  // The setting is for the whole process and is not put back, so tests that run later see it too.
  static void SetUpTestSuite() {
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
  }
};

TEST_F(MqttPayloadsTest, TopicsOfTheGatewayAndOfEachMeter) {
  struct TCase {
    std::string Got, Expected;
  };
  // Sensor and gateway configurations go under the discovery prefix, with gateway, line, address
  // and parameter joined by underscores into one topic level; the gateway's own topics keep a
  // level for each.
  for (const TCase& c : {
           TCase{kTopics.Status(), "orlenta/boiler-room/status"},
           TCase{kTopics.Availability(kMeter), "orlenta/boiler-room/line1/5/availability"},
           TCase{kTopics.State(kMeter), "orlenta/boiler-room/line1/5/state"},
           TCase{kTopics.SensorConfig(kMeter, 2), "homeassistant/sensor/orlenta_boiler-room_line1_5_p2/config"},
           TCase{kTopics.GatewayConfig(), "homeassistant/binary_sensor/orlenta_boiler-room/config"},
           TCase{kTopics.DiscoveryStatus(), "homeassistant/status"},
       })
    EXPECT_EQ(c.Got, c.Expected);
}

TEST_F(MqttPayloadsTest, StateHoldsEachParameterWithAGoodValueAndTheNewestTime) {
  TMeterRecord meter = Meter();
  // The value as the meter's float has it, 220.13f, not the double it widens to.
  Read(meter, 1, static_cast<double>(220.13f), 1, 2, "2026-12-18T07:00:00.123Z");
  Read(meter, 3, 0.5, 16, 3, "2026-12-18T07:00:00.456Z");  // unit 16: none
  // Parameter 2 was never read, so it has no key. The outer time is the later of the two readings,
  // p3's .456.
  EXPECT_EQ(StatePayload(meter), R"({"p1":{"dp":2,"time":"2026-12-18T12:30:00.123+05:30","unit":"V","value":220.13},)"
                                 R"("p3":{"dp":3,"time":"2026-12-18T12:30:00.456+05:30","value":0.5},)"
                                 R"("serial":12000,"time":"2026-12-18T12:30:00.456+05:30"})");

  // Nothing read yet: the serial number alone.
  EXPECT_EQ(StatePayload(Meter()), R"({"serial":12000})");
}

TEST_F(MqttPayloadsTest, EveryUnitSymbolWithItsDeviceClass) {
  struct TCase {
    std::uint8_t Unit;
    const char* Symbol;
    const char* Class;  // nullptr: none
  };
  // The micro sign is written as its two UTF-8 bytes, in a literal of its own because a following
  // A would be read as another hex digit. Codes 0, 16 and 200 stand for no unit.
  const TCase cases[] = {
      {1, "V", "voltage"},
      {2, "A", "current"},
      {3, "W", "power"},
      {4, "var", "reactive_power"},
      {5, "kV", "voltage"},
      {6, "kA", "current"},
      {7, "kW", "power"},
      {8, "kvar", "reactive_power"},
      {9, "MV", "voltage"},
      {10, "MA", "current"},
      {11, "MW", "power"},
      {12, "Mvar", "reactive_power"},
      {13, "Hz", "frequency"},
      {14, "mA", "current"},
      {15,
       "\xC2\xB5"
       "A",
       "current"},
      {16, nullptr, nullptr},
      {0, nullptr, nullptr},
      {200, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    TMeterRecord meter = Meter();
    Read(meter, 1, 1, c.Unit, 0, "2026-12-18T07:00:00.000Z");
    const QJsonObject state = Json(StatePayload(meter))["p1"].toObject();
    // The result is optional and is dereferenced unchecked, which holds only because Read() has
    // just given parameter 1 a value.
    const QJsonObject config = Json(*SensorConfigPayload(kTopics, meter, 1, "1.2.3"));
    if (c.Symbol) {
      EXPECT_EQ(state["unit"].toString().toStdString(), c.Symbol) << int(c.Unit);
      EXPECT_EQ(config["unit_of_measurement"].toString().toStdString(), c.Symbol) << int(c.Unit);
      EXPECT_EQ(config["device_class"].toString().toStdString(), c.Class) << int(c.Unit);
    } else {
      // Without a symbol the keys must be absent altogether, not empty or null.
      EXPECT_FALSE(state.contains("unit")) << int(c.Unit);
      EXPECT_FALSE(config.contains("unit_of_measurement")) << int(c.Unit);
      EXPECT_FALSE(config.contains("device_class")) << int(c.Unit);
    }
  }
}

TEST_F(MqttPayloadsTest, DecimalPointCodeGivesTheDigitsShown) {
  // The digits are 3 minus the code, and never below 0: code 1 gives 2, while 4 and 255 give 0.
  const std::pair<std::uint8_t, int> cases[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {255, 0}};
  for (const auto& [dp, digits] : cases) EXPECT_EQ(DisplayPrecision(dp), digits) << int(dp);
}

TEST_F(MqttPayloadsTest, SensorConfigurationOfAParameter) {
  TMeterRecord meter = Meter();
  EXPECT_FALSE(SensorConfigPayload(kTopics, meter, 2, "1.2.3")) << "no value yet, so no unit";
  Read(meter, 2, 4.5, 2, 0, "2026-12-18T07:00:00.000Z");
  // The entity's id comes from line and address, but the device's identifier from the serial
  // number. The via_device value must equal the identifier in the gateway's own configuration, or
  // the meter is not linked to it. Precision 3 follows from dp 0.
  const QJsonObject expected = Json(R"({
    "unique_id": "orlenta_boiler-room_line1_5_p2",
    "object_id": "orlenta_boiler-room_line1_5_p2",
    "name": "Parameter 2",
    "state_topic": "orlenta/boiler-room/line1/5/state",
    "value_template": "{{ value_json.p2.value }}",
    "unit_of_measurement": "A",
    "device_class": "current",
    "state_class": "measurement",
    "suggested_display_precision": 3,
    "availability": [{"topic": "orlenta/boiler-room/status"},
                     {"topic": "orlenta/boiler-room/line1/5/availability"}],
    "availability_mode": "all",
    "device": {"identifiers": ["orlenta_meter_12000"], "name": "Boiler inlet", "model": "panel meter",
               "serial_number": "12000", "via_device": "orlenta_gateway_boiler-room"},
    "origin": {"name": "orlenta-gateway", "sw_version": "1.2.3"}
  })");
  EXPECT_EQ(Json(*SensorConfigPayload(kTopics, meter, 2, "1.2.3")), expected);

  // The reading stays in place, so the missing identity alone must withhold the configuration.
  meter.Identity.reset();
  EXPECT_FALSE(SensorConfigPayload(kTopics, meter, 2, "1.2.3")) << "no serial number to name the device by";
}

TEST_F(MqttPayloadsTest, GatewayIsADeviceWithAConnectivitySensor) {
  const QJsonObject expected = Json(R"({
    "unique_id": "orlenta_boiler-room",
    "object_id": "orlenta_boiler-room",
    "name": "Connection",
    "state_topic": "orlenta/boiler-room/status",
    "payload_on": "online",
    "payload_off": "offline",
    "device_class": "connectivity",
    "device": {"identifiers": ["orlenta_gateway_boiler-room"], "name": "orlenta gateway boiler-room",
               "model": "orlenta-gateway", "sw_version": "1.2.3"},
    "origin": {"name": "orlenta-gateway", "sw_version": "1.2.3"}
  })");
  EXPECT_EQ(Json(GatewayConfigPayload(kTopics, "1.2.3")), expected);
}

TEST_F(MqttPayloadsTest, PolledParametersAreTheConfiguredOnesOrThoseTheMeterHas) {
  struct TCase {
    std::vector<std::uint8_t> Configured;
    std::optional<std::uint8_t> Count;  // none: not identified
    std::vector<std::uint8_t> Polled;
  };
  // A configured list is taken as it stands, identified or not. With an empty list the count
  // decides, and it is capped at 3: a meter reporting 7 is polled for 1, 2 and 3.
  const TCase cases[] = {
      {{2}, std::nullopt, {2}}, {{1, 3}, 3, {1, 3}}, {{}, std::nullopt, {}},
      {{}, 2, {1, 2}},          {{}, 3, {1, 2, 3}},  {{}, 7, {1, 2, 3}},
  };
  for (const TCase& c : cases) {
    TMeterRecord meter = Meter();
    meter.Config.Parameters = c.Configured;
    // Meter() comes identified, so the identity is cleared first for the cases without a count.
    meter.Identity.reset();
    if (c.Count) meter.Identity = TMeterIdentity{1, 2024, *c.Count};
    EXPECT_EQ(PolledParams(meter), c.Polled) << c.Configured.size() << " " << int(c.Count.value_or(0));
  }
}

TEST(MqttRetryDelay, GrowsFromOneSecondToAMinuteSpreadByAQuarter) {
  using std::chrono::milliseconds;
  struct TCase {
    int Failures;
    double Spread;
    milliseconds Delay;
  };
  // The base is 1 s, doubled with each further failure and capped at 60 s, then multiplied by 0.75
  // + 0.5 × spread and capped again. Seven failures would give 64 s: capped to 60 s, spread 0
  // makes it 45 s, not 48 s, and spread 0.999 stays at 60 s. Fractions of a millisecond are
  // dropped, as 1249.5 becomes 1249. Zero failures count as one, and 1000 must not overflow the
  // doubling.
  const TCase cases[] = {
      {1, 0.0, milliseconds(750)},       {1, 0.5, milliseconds(1000)},   {1, 0.999, milliseconds(1249)},
      {2, 0.5, milliseconds(2000)},      {3, 0.0, milliseconds(3000)},   {6, 0.5, milliseconds(32'000)},
      {7, 0.0, milliseconds(45'000)},    {7, 0.5, milliseconds(60'000)}, {7, 0.999, milliseconds(60'000)},
      {1000, 0.2, milliseconds(51'000)}, {0, 0.5, milliseconds(1000)},
  };
  for (const TCase& c : cases) EXPECT_EQ(RetryDelay(c.Failures, c.Spread), c.Delay) << c.Failures << " " << c.Spread;
}

}  // namespace
}  // namespace orlenta::gateway
