// Any bytes as the gateway's configuration: read without a crash, every error placed in
// the file and told in the file's order, and a configuration taken without errors holds
// everything the gateway relies on: valid names, a meter on every line, distinct line
// names, devices, addresses and unit ids, standard speeds, parameters 1 to 3.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "gateway/Config.h"
#include "tests/fuzz/fuzz_check.h"

using namespace orlenta::gateway;

namespace {

bool IsName(const std::string& text) {
  return !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
                              std::string::npos;
}

void CheckTaken(const TGatewayConfig& c) {
  constexpr std::array kBauds = {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400};
  FUZZ_CHECK(IsName(c.Name), "a gateway name taken that is no name: " + c.Name);
  FUZZ_CHECK(!c.Lines.empty(), "a gateway without lines taken");
  std::set<std::string> names;
  std::set<std::string> devices;
  std::set<int> unit_ids;
  for (const TLineConfig& line : c.Lines) {
    FUZZ_CHECK(IsName(line.Name) && names.insert(line.Name).second, "a line name taken twice or invalid: " + line.Name);
    FUZZ_CHECK(!line.Device.empty() && devices.insert(line.Device).second, "a device taken twice: " + line.Device);
    FUZZ_CHECK(std::find(kBauds.begin(), kBauds.end(), line.Baud) != kBauds.end(),
               "a speed taken that is none: " + std::to_string(line.Baud));
    FUZZ_CHECK(!line.Meters.empty(), "a line without meters taken");
    FUZZ_CHECK(line.TimeoutMs > 0 && line.OfflineAfter > 0 && line.RetryS > 0 && line.StaleS > 0 && line.PauseMs >= 0,
               "a line's timing taken out of range");
    std::set<int> addresses;
    for (const TMeterConfig& meter : line.Meters) {
      FUZZ_CHECK(addresses.insert(meter.Address).second, "an address taken twice on a line");
      FUZZ_CHECK(meter.UnitId >= 1 && meter.UnitId <= 247 && unit_ids.insert(meter.UnitId).second,
                 "a unit id taken twice or out of range: " + std::to_string(meter.UnitId));
      std::set<int> params;
      for (const std::uint8_t p : meter.Parameters)
        FUZZ_CHECK(p >= 1 && p <= 3 && params.insert(p).second, "a parameter taken out of range or twice");
      FUZZ_CHECK(!meter.Name.empty(), "a meter without a name");
    }
  }
  if (c.Mqtt) FUZZ_CHECK(c.Mqtt->Port > 0 && !c.Mqtt->Host.empty(), "a broker without host or port");
  const std::string described = DescribeConfig(c);
  FUZZ_CHECK(described.starts_with("gateway " + c.Name + "\n"), "--check does not start with the gateway");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TConfigRead read = ReadGatewayConfig(text);
  for (std::size_t i = 0; i < read.Errors.size(); ++i) {
    const TConfigError& e = read.Errors[i];
    FUZZ_CHECK(e.Line >= 1 && e.Column >= 1 && !e.Message.empty(), "an error without a place or words");
    if (i > 0) {
      const TConfigError& before = read.Errors[i - 1];
      FUZZ_CHECK(before.Line < e.Line || (before.Line == e.Line && before.Column <= e.Column),
                 "errors out of the file's order");
    }
  }
  if (read.Errors.empty()) CheckTaken(read.Config);
  return 0;
}
