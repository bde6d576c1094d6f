#include "sim/device_fields.h"

#include <functional>
#include <vector>

#include "protocol/hex.h"
#include "sim/numbers.h"
#include "sim/sim_types.h"

namespace orlenta::sim {
namespace {

constexpr unsigned kFirstYear = 2000;

struct Field {
  std::string name;
  // Null for a field that can be set but is shown another way (text shows as info).
  std::function<std::string(const DeviceState&)> get;
  std::function<void(DeviceState&, std::string_view)> set;
};

template <typename T>
Field IntField(std::string name, T DeviceState::*member, std::uint32_t max) {
  return {name, [member](const DeviceState& s) { return std::to_string(s.*member); },
          [member, name, max](DeviceState& s, std::string_view v) {
            s.*member = static_cast<T>(ParseUnsigned(v, max, name));
          }};
}

void AddParamFields(std::vector<Field>& fields, std::size_t i) {
  const std::string n = std::to_string(i + 1);
  fields.push_back({"scale" + n, [i](const DeviceState& s) { return FormatFloat(s.params[i].scale); },
                    [i, n](DeviceState& s, std::string_view v) { s.params[i].scale = ParseFloat(v, "scale" + n); }});
  fields.push_back({"unit" + n, [i](const DeviceState& s) { return std::to_string(s.params[i].unit); },
                    [i, n](DeviceState& s, std::string_view v) {
                      s.params[i].unit = static_cast<std::uint8_t>(ParseUnsigned(v, 0xFF, "unit" + n));
                    }});
  fields.push_back({"dp" + n, [i](const DeviceState& s) { return std::to_string(s.params[i].dp); },
                    [i, n](DeviceState& s, std::string_view v) {
                      s.params[i].dp = static_cast<std::uint8_t>(ParseUnsigned(v, 0xFF, "dp" + n));
                    }});
  fields.push_back({"value" + n,
                    [i](const DeviceState& s) {
                      return s.params[i].fixed_value ? FormatFloat(*s.params[i].fixed_value) : std::string("live");
                    },
                    [i, n](DeviceState& s, std::string_view v) {
                      if (v == "live") {
                        s.params[i].fixed_value.reset();
                      } else {
                        s.params[i].fixed_value = ParseFloat(v, "value" + n);
                      }
                    }});
}

std::vector<Field> MakeFields() {
  std::vector<Field> f;
  f.push_back(IntField("address", &DeviceState::address, 0xFFFF));
  f.push_back(IntField("serial", &DeviceState::serial, 0xFFFF));
  f.push_back({"year", [](const DeviceState& s) { return std::to_string(kFirstYear + s.year_since_2000); },
               [](DeviceState& s, std::string_view v) {
                 const std::uint32_t year = ParseUnsigned(v, kFirstYear + 0xFF, "year");
                 if (year < kFirstYear) throw BadInput("year: the meter counts from 2000");
                 s.year_since_2000 = static_cast<std::uint8_t>(year - kFirstYear);
               }});
  f.push_back({"params", [](const DeviceState& s) { return std::to_string(s.param_count); },
               [](DeviceState& s, std::string_view v) {
                 const std::uint32_t count = ParseUnsigned(v, kMaxParams, "params");
                 if (count < 1) throw BadInput("params: a meter measures at least one parameter");
                 s.param_count = static_cast<std::uint8_t>(count);
               }});
  for (std::size_t i = 0; i < kMaxParams; ++i) AddParamFields(f, i);
  f.push_back(IntField("brightness", &DeviceState::brightness, 0xFF));
  f.push_back(IntField("min", &DeviceState::min_setpoint, 0xFF));
  f.push_back(IntField("max", &DeviceState::max_setpoint, 0xFF));
  f.push_back(IntField("level", &DeviceState::output_level, 0xFF));
  f.push_back({"info", [](const DeviceState& s) { return Hex(s.info, ""); },
               [](DeviceState& s, std::string_view v) {
                 const auto bytes = ParseHex(v);
                 if (!bytes || bytes->size() != kInfoBytes) throw BadInput("info: give exactly 128 hex digits");
                 std::copy(bytes->begin(), bytes->end(), s.info.begin());
               }});
  f.push_back({"text", nullptr, [](DeviceState& s, std::string_view v) { s.info = InfoFromUtf8(v); }});
  return f;
}

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = MakeFields();
  return fields;
}

}  // namespace

std::string StateLine(const DeviceState& state) {
  std::string line;
  for (const Field& f : Fields()) {
    if (!f.get) continue;
    if (!line.empty()) line += ' ';
    line += f.name + "=" + f.get(state);
  }
  return line;
}

void SetField(DeviceState& state, std::string_view name, std::string_view value) {
  for (const Field& f : Fields()) {
    if (f.name == name) {
      f.set(state, value);
      return;
    }
  }
  throw BadInput("no field '" + std::string(name) + "' (fields: " + FieldNames() + ")");
}

std::string FieldNames() {
  std::string names;
  for (const Field& f : Fields()) names += (names.empty() ? "" : " ") + f.name;
  return names;
}

}  // namespace orlenta::sim
