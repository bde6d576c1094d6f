#include "gateway/MqttPayloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "device/IsoTime.h"
#include "protocol/units.h"

namespace orlenta::gateway {

namespace {

constexpr std::uint8_t kMostParams = 3;

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string MeterLevels(const TMeterKey& meter) { return meter.Line + "/" + std::to_string(meter.Address); }

std::string ObjectId(const std::string& gateway, const TMeterKey& meter, std::uint8_t param) {
  return "orlenta_" + gateway + "_" + meter.Line + "_" + std::to_string(meter.Address) + "_p" + std::to_string(param);
}

// Devices are named apart by kind: a gateway called "12345" is not the meter whose serial
// number that is.
std::string GatewayDeviceId(const std::string& gateway) { return "orlenta_gateway_" + gateway; }
std::string MeterDeviceId(std::uint16_t serial) { return "orlenta_meter_" + std::to_string(serial); }

// The meter sends a 32-bit float; its shortest decimal form keeps 220.13 from showing as
// 220.1300048828125 once it is a double.
double AsSent(double value) {
  if (!std::isfinite(value)) return value;
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size() - 1, static_cast<float>(value));
  if (error != std::errc()) return value;
  *end = '\0';
  return std::strtod(text.data(), nullptr);
}

// Times go out in the local time of the gateway with its offset, as orlenta-cli writes them.
// A state repeats the times of the parameters not read since the last one, and its newest
// once more, so each instant's text is kept once made: making it asks the C library for
// the zone, which looks at /etc/localtime every time, and that was most of what a state
// cost the thread that serves Modbus TCP. A text kept over a change of zone still names
// the same instant, for it carries its offset.
QString LocalTime(const QDateTime& utc) {
  struct TKept {
    qint64 Ms = 0;
    QString Text;
  };
  // Three parameters of many meters; past that, a time is made again, as it always was.
  thread_local std::array<TKept, 256> kept;
  thread_local std::size_t next = 0;
  const qint64 ms = utc.toMSecsSinceEpoch();
  for (const TKept& k : kept)
    if (k.Ms == ms && !k.Text.isEmpty()) return k.Text;
  QString text = Q(IsoLocalTime(utc.toLocalTime()));
  kept[next] = {ms, text};
  next = (next + 1) % kept.size();
  return text;
}

QJsonObject Origin(std::string_view version) { return {{"name", "orlenta-gateway"}, {"sw_version", Q(version)}}; }

std::string Compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

std::string TMqttTopics::Status() const { return Base + "/" + Gateway + "/status"; }

std::string TMqttTopics::Availability(const TMeterKey& meter) const {
  return Base + "/" + Gateway + "/" + MeterLevels(meter) + "/availability";
}

std::string TMqttTopics::State(const TMeterKey& meter) const {
  return Base + "/" + Gateway + "/" + MeterLevels(meter) + "/state";
}

std::string TMqttTopics::SensorConfig(const TMeterKey& meter, std::uint8_t param) const {
  return DiscoveryPrefix + "/sensor/" + ObjectId(Gateway, meter, param) + "/config";
}

std::string TMqttTopics::GatewayConfig() const {
  return DiscoveryPrefix + "/binary_sensor/orlenta_" + Gateway + "/config";
}

std::string TMqttTopics::DiscoveryStatus() const { return DiscoveryPrefix + "/status"; }

std::vector<std::uint8_t> PolledParams(const TMeterRecord& meter) {
  if (!meter.Config.Parameters.empty()) return meter.Config.Parameters;
  std::vector<std::uint8_t> params;
  if (!meter.Identity) return params;
  for (std::uint8_t p = 1; p <= std::min(meter.Identity->ParamCount, kMostParams); ++p) params.push_back(p);
  return params;
}

std::optional<std::string_view> DeviceClass(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kClasses = {{
      {"V", "voltage"},
      {"kV", "voltage"},
      {"MV", "voltage"},
      {"A", "current"},
      {"kA", "current"},
      {"MA", "current"},
      {"mA", "current"},
      {"\xC2\xB5"
       "A",
       "current"},
      {"W", "power"},
      {"kW", "power"},
      {"MW", "power"},
      {"var", "reactive_power"},
      {"kvar", "reactive_power"},
      {"Mvar", "reactive_power"},
      {"Hz", "frequency"},
  }};
  const auto at = std::find_if(kClasses.begin(), kClasses.end(), [unit](const auto& c) { return c.first == unit; });
  if (at == kClasses.end()) return std::nullopt;
  return at->second;
}

int DisplayPrecision(std::uint8_t dp) { return dp >= 3 ? 0 : 3 - dp; }

std::string StatePayload(const TMeterRecord& meter) {
  QJsonObject state;
  const TParamReading* newest = nullptr;
  for (std::uint8_t p = 1; p <= kMostParams; ++p) {
    const TParamReading& reading = meter.Params[p];
    if (!reading.Has) continue;
    QJsonObject param{{"value", AsSent(reading.Value)}, {"dp", reading.Dp}, {"time", LocalTime(reading.Time)}};
    if (const auto unit = SiUnitSymbol(reading.Unit)) param.insert("unit", Q(*unit));
    state.insert(QStringLiteral("p%1").arg(p), param);
    if (!newest || reading.Time > newest->Time) newest = &reading;
  }
  if (newest) state.insert("time", LocalTime(newest->Time));
  if (meter.Identity) state.insert("serial", meter.Identity->Serial);
  return Compact(state);
}

std::optional<std::string> SensorConfigPayload(const TMqttTopics& topics, const TMeterRecord& meter, std::uint8_t param,
                                               std::string_view origin_version) {
  if (!meter.Identity || param < 1 || param > kMostParams || !meter.Params[param].Has) return std::nullopt;
  const TParamReading& reading = meter.Params[param];
  const TMeterKey key = meter.Key();
  const std::string id = ObjectId(topics.Gateway, key, param);
  const std::string serial = std::to_string(meter.Identity->Serial);
  QJsonObject config{
      {"unique_id", Q(id)},
      {"object_id", Q(id)},
      {"name", QStringLiteral("Parameter %1").arg(param)},
      {"state_topic", Q(topics.State(key))},
      {"value_template", QStringLiteral("{{ value_json.p%1.value }}").arg(param)},
      {"state_class", "measurement"},
      {"suggested_display_precision", DisplayPrecision(reading.Dp)},
      {"availability",
       QJsonArray{QJsonObject{{"topic", Q(topics.Status())}}, QJsonObject{{"topic", Q(topics.Availability(key))}}}},
      {"availability_mode", "all"},
      {"device", QJsonObject{{"identifiers", QJsonArray{Q(MeterDeviceId(meter.Identity->Serial))}},
                             {"name", Q(meter.Config.Name)},
                             {"model", "panel meter"},
                             {"serial_number", Q(serial)},
                             {"via_device", Q(GatewayDeviceId(topics.Gateway))}}},
      {"origin", Origin(origin_version)},
  };
  if (const auto unit = SiUnitSymbol(reading.Unit)) {
    config.insert("unit_of_measurement", Q(*unit));
    if (const auto device_class = DeviceClass(*unit)) config.insert("device_class", Q(*device_class));
  }
  return Compact(config);
}

std::string GatewayConfigPayload(const TMqttTopics& topics, std::string_view origin_version) {
  const std::string id = "orlenta_" + topics.Gateway;
  return Compact({
      {"unique_id", Q(id)},
      {"object_id", Q(id)},
      {"name", "Connection"},
      {"state_topic", Q(topics.Status())},
      {"payload_on", Q(kOnline)},
      {"payload_off", Q(kOffline)},
      {"device_class", "connectivity"},
      {"device", QJsonObject{{"identifiers", QJsonArray{Q(GatewayDeviceId(topics.Gateway))}},
                             {"name", Q("orlenta gateway " + topics.Gateway)},
                             {"model", "orlenta-gateway"},
                             {"sw_version", Q(origin_version)}}},
      {"origin", Origin(origin_version)},
  });
}

}  // namespace orlenta::gateway
