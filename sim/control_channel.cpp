#include "sim/control_channel.h"

#include <array>
#include <chrono>
#include <span>
#include <sstream>
#include <stdexcept>

#include "sim/device_fields.h"
#include "sim/fault_parse.h"
#include "sim/numbers.h"
#include "sim/words.h"

namespace orlenta::sim {
namespace {

using Words = std::span<const std::string>;

struct Context {
  Simulator& sim;
  LinePlug& plug;
  TimePoint now;
};

using Verb = std::string (*)(Context&, Words args);

void ExpectAtMost(Words args, std::size_t n, std::string_view usage) {
  if (args.size() > n) throw BadInput("too many words; usage: " + std::string(usage));
}

void ExpectAtLeast(Words args, std::size_t n, std::string_view usage) {
  if (args.size() < n) throw BadInput("too few words; usage: " + std::string(usage));
}

// The meter an optional trailing address picks, the first one given by default.
Device& Pick(Context& c, Words args, std::size_t at) {
  if (args.size() <= at) {
    if (c.sim.Devices().empty()) throw BadInput("there are no devices");
    return c.sim.Devices().front();
  }
  const auto address = static_cast<std::uint16_t>(ParseUnsigned(args[at], 0xFFFF, "address"));
  Device* d = c.sim.DeviceAt(address);
  if (!d) throw BadInput("no device at address " + std::to_string(address));
  return *d;
}

std::string DoFault(Context& c, Words args) {
  const Fault fault = ParseFault(args);
  c.sim.Faults().Add(fault);
  return "ok fault " + Describe(fault);
}

std::string DoFaults(Context& c, Words args) {
  ExpectAtMost(args, 0, "faults");
  std::string list;
  for (const Fault& f : c.sim.Faults().InForce()) list += (list.empty() ? "" : "; ") + Describe(f);
  return "ok " + (list.empty() ? std::string("none") : list);
}

std::string DoClear(Context& c, Words args) {
  ExpectAtMost(args, 0, "clear");
  return "ok cleared " + std::to_string(c.sim.Faults().Clear());
}

std::string DoHangup(Context& c, Words args) {
  ExpectAtMost(args, 1, "hangup [MS]");
  std::optional<Duration> back_after;
  if (!args.empty()) back_after = std::chrono::milliseconds(ParseUnsigned(args[0], 3'600'000, "hangup"));
  return c.plug.Unplug(back_after, c.now);
}

std::string DoReplug(Context& c, Words args) {
  ExpectAtMost(args, 0, "replug");
  return c.plug.Replug(c.now);
}

std::string DoState(Context& c, Words args) {
  ExpectAtMost(args, 1, "state [ADDRESS]");
  return "ok " + StateLine(Pick(c, args, 0).state);
}

std::string DoSet(Context& c, Words args) {
  constexpr std::string_view kUsage = "set FIELD VALUE [ADDRESS]";
  ExpectAtLeast(args, 2, kUsage);
  ExpectAtMost(args, 3, kUsage);
  Device& d = Pick(c, args, 2);
  SetField(d.state, args[0], args[1]);
  return "ok " + args[0] + " set";
}

std::string DoValue(Context& c, Words args) {
  constexpr std::string_view kUsage = "value PARAM NUMBER|live [ADDRESS]";
  ExpectAtLeast(args, 2, kUsage);
  ExpectAtMost(args, 3, kUsage);
  const std::uint32_t param = ParseUnsigned(args[0], kMaxParams, "parameter");
  if (param < 1) throw BadInput("parameter: they count from 1");
  Device& d = Pick(c, args, 2);
  const std::string field = "value" + std::to_string(param);
  SetField(d.state, field, args[1]);
  return "ok " + field + " " + args[1];
}

std::string DoDevices(Context& c, Words args) {
  ExpectAtMost(args, 0, "devices");
  std::string list;
  for (const Device& d : c.sim.Devices()) list += (list.empty() ? "" : ",") + std::to_string(d.state.address);
  return "ok " + list;
}

std::string DoHelp(Context&, Words) {
  return "ok fault KIND [ARG] [next N] [cmd NAME] [address A] [param P] | faults | clear | hangup [MS] | replug | "
         "state [ADDRESS] | set FIELD VALUE [ADDRESS] | value PARAM NUMBER|live [ADDRESS] | devices | help; "
         "fault kinds: noreply crc short K extra K otheraddr [A] trickle MS delay MS garbage K hangup [MS]; "
         "fields: " + FieldNames();
}

struct VerbRow {
  std::string_view name;
  Verb run;
};

constexpr std::array<VerbRow, 10> kVerbs{{
    {"fault", DoFault},
    {"faults", DoFaults},
    {"clear", DoClear},
    {"hangup", DoHangup},
    {"replug", DoReplug},
    {"state", DoState},
    {"set", DoSet},
    {"value", DoValue},
    {"devices", DoDevices},
    {"help", DoHelp},
}};

}  // namespace

std::string ControlChannel::Handle(std::string_view line, TimePoint now) {
  try {
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty() || words[0].starts_with('#')) return {};
    Context c{sim_, plug_, now};
    for (const VerbRow& verb : kVerbs) {
      if (verb.name == words[0]) return verb.run(c, Words(words).subspan(1));
    }
    return "error unknown command '" + words[0] + "' (try help)";
  } catch (const BadInput& e) {
    return std::string("error ") + e.what();
  }
}

std::map<std::string, std::string> StateFields(const std::string& reply) {
  std::istringstream words(reply);
  std::string word;
  if (!(words >> word) || word != "ok") throw std::runtime_error("state: " + reply);
  std::map<std::string, std::string> fields;
  while (words >> word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos) throw std::runtime_error("state: no field in '" + word + "' of " + reply);
    fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return fields;
}

}  // namespace orlenta::sim
