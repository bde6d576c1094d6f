// The gateway's Prometheus metrics. First the text of a scrape from a meter table filled
// by hand: what is left out, names escaped, the histogram summed up, numbers that read
// back exactly. Then the gateway at work on simulated meters, scraped over HTTP. A port
// already taken, tried again every 5 s, is shown with the gateway in the test's process
// on its clock (listen_clock_test.cpp).
#include <gtest/gtest.h>
#include <modbus.h>

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/MetricsServer.h"
#include "tests/support/gateway_process.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"

using namespace orlenta::gateway;
using orlenta::TMeterIdentity;
using orlenta::TMeterState;
using orlenta::TMeterValue;
using orlenta::testing::FreeLoopbackPort;
using orlenta::testing::GatewayProcess;
using orlenta::testing::RunUntil;
using std::chrono::seconds;

namespace {

// A scrape read back: "name{labels}" as written, to the value as written. Every line is
// checked on the way, so that a test looking up one sample also sees that nothing
// around it is broken.
struct TScrape {
  // The key holds the labels exactly as written, so a lookup must give them in the page's order.
  // Being sorted, the map keeps keys with a common beginning next to each other, which Has and
  // Starting rely on.
  std::map<std::string, std::string> Samples;
  std::map<std::string, std::string> Types;  // family to its TYPE
  // Gathered rather than asserted, so that Parse reads on to the end after a broken line and a
  // failing test can print all the faults together with the page.
  std::vector<std::string> Faults;

  // An absent sample is nullopt and not "0" or "", so a test can tell a series left out from one
  // shown as zero.
  std::optional<std::string> Value(const std::string& key) const {
    const auto at = Samples.find(key);
    return at == Samples.end() ? std::nullopt : std::optional(at->second);
  }
  // NaN when the sample is absent. Comparisons such as >= and > are false with NaN, so an
  // expectation on a missing sample fails, and a polling condition simply stays unmet until the
  // sample turns up.
  double Number(const std::string& key) const {
    const auto value = Value(key);
    return value ? std::strtod(value->c_str(), nullptr) : std::nan("");
  }
  // Any sample whose key starts so.
  bool Has(const std::string& prefix) const {
    // lower_bound gives the first key not less than the prefix. A key that starts with the prefix
    // cannot sort before it, and no other key can come between the two, so looking at this one key
    // is enough.
    const auto at = Samples.lower_bound(prefix);
    return at != Samples.end() && at->first.starts_with(prefix);
  }
  // Every sample whose key starts so.
  std::map<std::string, std::string> Starting(const std::string& prefix) const {
    std::map<std::string, std::string> found;
    // The matching keys form one run from lower_bound on, so the loop may stop at the first key
    // that does not match.
    for (auto at = Samples.lower_bound(prefix); at != Samples.end() && at->first.starts_with(prefix); ++at)
      found.insert(*at);
    return found;
  }
};

// Sorts each line into HELP, TYPE or sample, tried in that order, and checks it against what came
// before: HELP, then TYPE, then the family's samples, with nothing told twice. An empty text gives
// an empty scrape without faults, so a test that waits for a page has to ask for some sample too.
TScrape Parse(const std::string& text) {
  // A label value is anything but a bare quote, backslash or line end; those three only
  // escaped.
  static const std::string kLabel = R"re([a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*")re";
  // Group 1 is the name, group 2 the whole label block with its braces, or empty, and group 3 the
  // value. A raw quote, backslash or line end inside a label value makes the match fail. The
  // patterns are static because the tests that poll call Parse over and over, and building a regex
  // is slow.
  static const std::regex kSample("^([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{" + kLabel + "(?:," + kLabel +
                                  ")*\\})? ([-+]?(?:[0-9.]+(?:e[-+]?[0-9]+)?|Inf|NaN))$");
  static const std::regex kType(R"re(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram)$)re");
  static const std::regex kHelp(R"re(^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) \S.*$)re");
  TScrape s;
  // Checked on the whole text, since getline hands out a last line in the same way with or without
  // its line end.
  if (!text.empty() && !text.ends_with('\n')) s.Faults.push_back("no line end at the end");
  std::set<std::string> helped;
  std::istringstream lines(text);
  std::smatch m;
  // A blank line matches none of the three patterns and so ends up as a fault, as do the pieces of
  // a sample that an unescaped line end has cut in two.
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, kHelp)) {
      if (!helped.insert(m[1]).second) s.Faults.push_back("HELP twice: " + line);
    } else if (std::regex_match(line, m, kType)) {
      if (!helped.count(m[1])) s.Faults.push_back("TYPE before its HELP: " + line);
      // emplace leaves the first entry in place, so after this fault the later samples are still
      // judged by the type told first.
      if (!s.Types.emplace(m[1], m[2]).second) s.Faults.push_back("TYPE twice: " + line);
    } else if (std::regex_match(line, m, kSample)) {
      std::string family = m[1];
      // A histogram's samples carry a suffix that its TYPE line does not:
      // orlenta_response_seconds_bucket belongs to orlenta_response_seconds. The suffix is cut
      // only if what remains was typed as a histogram, so a counter or gauge whose own name ends
      // in _count or _sum keeps its whole name.
      for (const char* suffix : {"_bucket", "_sum", "_count"})
        if (family.ends_with(suffix) && s.Types.count(family.substr(0, family.size() - std::strlen(suffix))) &&
            s.Types[family.substr(0, family.size() - std::strlen(suffix))] == "histogram")
          family.resize(family.size() - std::strlen(suffix));
      if (!s.Types.count(family)) s.Faults.push_back("a sample of no family typed before it: " + line);
      // Without labels group 2 did not take part in the match and reads as "", which leaves the
      // bare name as the key.
      const std::string key = std::string(m[1]) + std::string(m[2]);
      // Catches the same name and labels given twice, even with different values. The first value
      // is the one kept.
      if (!s.Samples.emplace(key, m[3]).second) s.Faults.push_back("sample twice: " + line);
    } else {
      s.Faults.push_back("neither comment nor sample: " + line);
    }
  }
  return s;
}

// The faults one to a line, for the message of a failed expectation.
std::string Faults(const TScrape& s) {
  std::string text;
  for (const std::string& f : s.Faults) text += f + "\n";
  return text;
}

// ---- The text of a scrape, from a table filled by hand ----

TGatewayConfig Config(const std::string& gateway, const std::string& north, const std::string& south) {
  TGatewayConfig c;
  c.Name = gateway;
  TLineConfig n;
  n.Name = north;
  n.Device = "/dev/ttyS0";
  n.StaleS = 30;
  // With Parameters empty the meter has no choice of its own: until it is identified, the info
  // test expects parameters 1 to 3 for it. Empty ParameterNames give the names "Parameter 1" and
  // so on.
  n.Meters = {{.Address = 5, .Name = "Boiler inlet", .Parameters = {}, .UnitId = 5, .ParameterNames = {}},
              {.Address = 7, .Name = "meter 7", .Parameters = {}, .UnitId = 7, .ParameterNames = {}}};
  TLineConfig s;
  s.Name = south;
  s.Device = "/dev/ttyS1";
  // Unlike the other line's 30 s, so that a value 6 s old is stale here and would be fresh there.
  // That shows whether each line is judged by its own limit.
  s.StaleS = 5;
  s.Meters = {{.Address = 3, .Name = "meter 3", .Parameters = {}, .UnitId = 3, .ParameterNames = {}}};
  // The first line given has to stay first: the histogram test reads its sum from
  // table_.Lines().front().
  c.Lines = {n, s};
  return c;
}

// A reading with the fields the tests vary; the rest is fixed. Time is the wall clock and does not
// set the age in these tests: that comes from the steady time passed to SetValue next to the
// reading.
TMeterValue Value(std::uint16_t address, std::uint8_t param, std::uint8_t unit, double value) {
  return {.Address = address,
          .Param = param,
          .Unit = unit,
          .Dp = 1,
          .Value = value,
          .Time = QDateTime::currentDateTimeUtc(),
          .ResponseUs = 2000};
}

// Holds a table the tests fill by hand and turns it into text without a gateway or a socket. Each
// test gets a fresh fixture, so counts and states start from nothing.
class MetricsTextTest : public ::testing::Test {
 protected:
  // The page for the table as it is now, at the fixture's standing time. It expects no faults on
  // each call, so a test after one sample also checks the form of the whole page.
  TScrape Scrape(const TServiceFigures& figures = {}) {
    const std::string text = MetricsText(config_.Name, table_, figures, now_);
    TScrape s = Parse(text);
    EXPECT_TRUE(s.Faults.empty()) << Faults(s) << text;
    return s;
  }

  // Has to be declared before table_, which is built from it. A test that changes it later must
  // pass it to Reconfigure, as the table is not told by itself.
  TGatewayConfig config_ = Config("gw", "north", "south");
  TMeterTable table_{config_};
  // Read once and then left standing, so that ages are exact: a value set at now_ - 30 s is 30 s
  // old however slowly the test runs, which the cases right at the limit need.
  TSteadyTime now_ = std::chrono::steady_clock::now();
};

// Compares the whole map of types, so a family too many fails just like a missing one. The table
// is still empty of values and successes here, which shows that the families for those are typed
// even while they have no sample.
TEST_F(MetricsTextTest, EachFamilyIsTypedOnceAndTheServicesOnlyWhenThereAreAny) {
  const std::map<std::string, std::string> always = {
      {"orlenta_build_info", "gauge"},        {"orlenta_meter_info", "gauge"},
      {"orlenta_parameter_info", "gauge"},    {"orlenta_meter_value", "gauge"},
      {"orlenta_meter_up", "gauge"},          {"orlenta_meter_last_success_timestamp_seconds", "gauge"},
      {"orlenta_exchanges_total", "counter"}, {"orlenta_response_seconds", "histogram"},
      {"orlenta_line_open", "gauge"}};
  EXPECT_EQ(Scrape().Types, always);

  // What the service figures should give: the value of the one sample, or nullopt where the
  // service is not there and its families must be missing altogether.
  struct TCase {
    TServiceFigures Figures;
    std::optional<std::string> Mqtt;
    std::optional<std::string> Modbus;
  };
  TModbusFigures three;
  three.Clients = 3;
  const std::map<std::string, std::string> modbus = {{"orlenta_modbus_clients", "gauge"},
                                                     {"orlenta_modbus_requests_total", "counter"},
                                                     {"orlenta_modbus_exceptions_total", "counter"},
                                                     {"orlenta_modbus_refused_total", "counter"}};
  // An MQTT flag of false and default Modbus figures mean a service that is there with nothing
  // going on, shown as "0". Only nullopt leaves the families out. No case has both services, so
  // each is also seen to appear without the other.
  for (const TCase& c : {TCase{{true, std::nullopt, ""}, "1", std::nullopt}, TCase{{false, three, ""}, "0", "3"},
                         TCase{{std::nullopt, TModbusFigures{}, ""}, std::nullopt, "0"}}) {
    const TScrape s = Scrape(c.Figures);
    EXPECT_EQ(s.Value(R"(orlenta_mqtt_connected{gateway="gw"})"), c.Mqtt);
    EXPECT_EQ(s.Value(R"(orlenta_modbus_clients{gateway="gw"})"), c.Modbus);
    EXPECT_EQ(s.Types.count("orlenta_mqtt_connected"), c.Mqtt ? 1u : 0u);
    for (const auto& [family, type] : modbus) {
      const auto at = s.Types.find(family);
      // An absent family is read as "", so one comparison covers both ways: the right type when
      // Modbus is there, and no family at all when it is not.
      EXPECT_EQ(at == s.Types.end() ? "" : at->second, c.Modbus ? type : "") << family;
    }
  }
}

// Reads the info samples twice, before and after the meters are identified. The serial changes
// from "" to a number, and the parameters shrink to those the meter turns out to have.
TEST_F(MetricsTextTest, InfoNamesTheBuildEveryMeterAndEachParameterPolled) {
  // An empty name and a name past the end of the list both fall back to the numbered one:
  // parameter 1 becomes "Parameter 1", 2 is "Flow", and 3, not listed, is "Parameter 3".
  config_.Lines[0].Meters[0].ParameterNames = {"", "Flow"};  // meter 5
  config_.Lines[0].Meters[1].Parameters = {1, 3};            // meter 7
  table_.Reconfigure(config_);
  // Leaves the label block open after the comma: callers add the remaining labels and the closing
  // brace, or use it as it stands as a prefix.
  const auto meter = [](const char* line, int address) {
    return std::string("{gateway=\"gw\",line=\"") + line + "\",address=\"" + std::to_string(address) + "\",";
  };
  // The complete samples expected for one meter. They are compared with everything under the
  // meter's prefix, so a parameter too many is caught as well.
  const auto params = [&](const char* line, int address, const std::vector<std::pair<int, const char*>>& named) {
    std::map<std::string, std::string> samples;
    for (const auto& [p, name] : named)
      samples["orlenta_parameter_info" + meter(line, address) + "parameter=\"" + std::to_string(p) + "\",name=\"" +
              name + "\"}"] = "1";
    return samples;
  };
  struct TCase {
    const char* Line;
    int Address;
    const char* Name;
    // Its last number is how many parameters the meter has: 2 cuts three down to 1 and 2, and for
    // the meter set to 1 and 3 leaves only 1. With 9 the page still stops at 3.
    TMeterIdentity Identity;
    // "0" for a serial of 0, which must differ from the "" of a meter not yet identified.
    const char* Serial;
    std::map<std::string, std::string> Params;  // before it is identified, then after
    std::map<std::string, std::string> Identified;
  };
  const std::vector<TCase> cases = {
      // All three before it says how many it has, then those it has.
      {"north", 5, "Boiler inlet", TMeterIdentity{12345, 2024, 2}, "12345",
       params("north", 5, {{1, "Parameter 1"}, {2, "Flow"}, {3, "Parameter 3"}}),
       params("north", 5, {{1, "Parameter 1"}, {2, "Flow"}})},
      // Those configured, less one it turns out not to have.
      {"north", 7, "meter 7", TMeterIdentity{0, 2024, 2}, "0",
       params("north", 7, {{1, "Parameter 1"}, {3, "Parameter 3"}}), params("north", 7, {{1, "Parameter 1"}})},
      // It reports more than a meter is polled for.
      {"south", 3, "meter 3", TMeterIdentity{65535, 2030, 9}, "65535",
       params("south", 3, {{1, "Parameter 1"}, {2, "Parameter 2"}, {3, "Parameter 3"}}),
       params("south", 3, {{1, "Parameter 1"}, {2, "Parameter 2"}, {3, "Parameter 3"}})},
  };
  TScrape s = Scrape({std::nullopt, std::nullopt, "1.2.3"});
  EXPECT_EQ(s.Starting("orlenta_build_info"),
            (std::map<std::string, std::string>{{R"(orlenta_build_info{gateway="gw",version="1.2.3"})", "1"}}));
  for (const TCase& c : cases) {
    EXPECT_EQ(s.Value("orlenta_meter_info" + meter(c.Line, c.Address) + "name=\"" + c.Name + "\",serial=\"\"}"), "1")
        << c.Address;
    EXPECT_EQ(s.Starting("orlenta_parameter_info" + meter(c.Line, c.Address)), c.Params) << c.Address;
  }
  // One sample to a meter and no more, so none appears twice or under a line it is not on.
  EXPECT_EQ(s.Starting("orlenta_meter_info{").size(), cases.size());
  for (const TCase& c : cases) table_.SetIdentity(c.Line, static_cast<std::uint16_t>(c.Address), c.Identity);
  s = Scrape();
  for (const TCase& c : cases) {
    // Takes everything under the meter's prefix and expects a single sample. Had the one with
    // serial "" stayed beside the new one, a scraper would see two meters where there is one.
    EXPECT_EQ(s.Starting("orlenta_meter_info" + meter(c.Line, c.Address)),
              (std::map<std::string, std::string>{{"orlenta_meter_info" + meter(c.Line, c.Address) + "name=\"" +
                                                       c.Name + "\",serial=\"" + c.Serial + "\"}",
                                                   "1"}}))
        << c.Address;
    EXPECT_EQ(s.Starting("orlenta_parameter_info" + meter(c.Line, c.Address)), c.Identified) << c.Address;
  }
}

// The counts are taken over as they stand in the figures, one sample to each entry of the two
// maps. An entry of 0 is shown too, since a counter that is there from 0 lets a scraper see its
// first step.
TEST_F(MetricsTextTest, ModbusRequestsByFunctionExceptionsByCodeAndTheRefused) {
  TModbusFigures modbus;
  modbus.Clients = 2;
  // Functions 43 and 255 stand for requests outside the plain register reads: whatever code is in
  // the map gets its own label value.
  modbus.Requests = {{3, 0}, {4, 17}, {43, 1}, {255, 2}};
  modbus.Exceptions = {{1, 1}, {2, 0}, {10, 4}, {11, 6}};
  modbus.Refused = 5;
  const TScrape s = Scrape({std::nullopt, modbus, ""});
  const std::map<std::string, std::string> expected = {
      {R"(orlenta_modbus_clients{gateway="gw"})", "2"},
      {R"(orlenta_modbus_requests_total{gateway="gw",function="3"})", "0"},
      {R"(orlenta_modbus_requests_total{gateway="gw",function="4"})", "17"},
      {R"(orlenta_modbus_requests_total{gateway="gw",function="43"})", "1"},
      {R"(orlenta_modbus_requests_total{gateway="gw",function="255"})", "2"},
      {R"(orlenta_modbus_exceptions_total{gateway="gw",code="1"})", "1"},
      {R"(orlenta_modbus_exceptions_total{gateway="gw",code="2"})", "0"},
      {R"(orlenta_modbus_exceptions_total{gateway="gw",code="10"})", "4"},
      {R"(orlenta_modbus_exceptions_total{gateway="gw",code="11"})", "6"},
      {R"(orlenta_modbus_refused_total{gateway="gw"})", "5"},
  };
  // Compared as a whole, so the text may add nothing of its own: exception code 3 is not in the
  // figures and must not be on the page.
  EXPECT_EQ(s.Starting("orlenta_modbus_"), expected);
}

// Sets one value for each case, some right at their line's stale_s and some a second past it, then
// looks for each sample. At the limit a value is still shown; past it the sample goes away instead
// of keeping its last number.
TEST_F(MetricsTextTest, AValueIsShownWithItsSiUnitWhileFreshAndLeftOutOnceStale) {
  struct TCase {
    const char* Line;
    std::uint16_t Address;
    std::uint8_t Param;
    std::uint8_t Unit;
    seconds Age;
    double Value;
    const char* Shown;  // the sample, or null when left out
  };
  const std::vector<TCase> cases = {
      {"north", 5, 1, 1, seconds(0), 230.5, R"(line="north",address="5",parameter="1",unit="V"} 230.5)"},
      // As old as the line's stale_s, and still fresh.
      {"north", 5, 2, 15, seconds(30), 12, R"(line="north",address="5",parameter="2",unit="µA"} 12)"},
      {"north", 5, 3, 1, seconds(31), 1, nullptr},
      {"north", 7, 1, 13, seconds(29), 50, R"(line="north",address="7",parameter="1",unit="Hz"} 50)"},
      // A code without an SI symbol.
      {"north", 7, 2, 16, seconds(0), -3, R"(line="north",address="7",parameter="2",unit=""} -3)"},
      // Stale on its own line, whose stale_s is 5.
      {"south", 3, 1, 3, seconds(6), 100, nullptr},
      {"south", 3, 2, 3, seconds(5), 0.5, R"(line="south",address="3",parameter="2",unit="W"} 0.5)"},
  };
  // The age is put in by dating the value back from now_: with 31 s the north line's 30 s are
  // passed, while 30 s is just within them.
  for (const TCase& c : cases) table_.SetValue(c.Line, Value(c.Address, c.Param, c.Unit, c.Value), now_ - c.Age);
  // Made here and not through Scrape, as the checks below search the text itself.
  const std::string text = MetricsText("gw", table_, {}, now_);
  const TScrape s = Parse(text);
  for (const TCase& c : cases) {
    // Ends before the unit label, so a stale value is found under any unit, not just the one it
    // was set with.
    const std::string head = std::string(R"(orlenta_meter_value{gateway="gw",line=")") + c.Line + "\",address=\"" +
                             std::to_string(c.Address) + "\",parameter=\"" + std::to_string(c.Param) + "\",";
    if (c.Shown) {
      // The line end is part of what is searched for, so the number must end there: 230.5 would
      // not be satisfied by 230.55.
      EXPECT_NE(text.find(std::string("orlenta_meter_value{gateway=\"gw\",") + c.Shown + "\n"), std::string::npos)
          << c.Shown << "\n"
          << text;
    } else {
      EXPECT_FALSE(s.Has(head)) << head << "\n" << text;
    }
  }
  // Never read: nothing at all.
  EXPECT_FALSE(s.Has(R"(orlenta_meter_value{gateway="gw",line="north",address="7",parameter="3",)")) << text;
  std::size_t shown = 0;
  // Each match adds 1. Seven values were set and two are stale, which leaves 5, so a sample that
  // none of the cases names would be noticed.
  for (const auto& [key, value] : s.Samples) shown += key.starts_with("orlenta_meter_value{");
  EXPECT_EQ(shown, 5u) << text;
}

// Each value must come back from its text as the same double, down to the last bit. The cases take
// the hard ends: 0.1 + 0.2 needs 17 digits, 5e-324 is the smallest number above zero and
// 1.7976931348623157e308 the largest finite one.
TEST_F(MetricsTextTest, NumbersReadBackExactly) {
  struct TCase {
    double Value;
    const char* Text;  // as written, when it must be exactly so
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const TCase& c :
       {TCase{0.1 + 0.2, nullptr}, TCase{1e-300, nullptr}, TCase{-123456789.123456, nullptr}, TCase{5e-324, nullptr},
        TCase{1.7976931348623157e308, nullptr}, TCase{-0.0, nullptr}, TCase{230.5, "230.5"}, TCase{0, "0"},
        TCase{std::nan(""), "NaN"}, TCase{inf, "+Inf"}, TCase{-inf, "-Inf"}}) {
    // Each round sets the same parameter of the same meter again, so the page has one value, that
    // of the current case.
    table_.SetValue("north", Value(5, 1, 1, c.Value), now_);
    const std::string key = R"(orlenta_meter_value{gateway="gw",line="north",address="5",parameter="1",unit="V"})";
    const std::optional<std::string> text = Scrape().Value(key);
    ASSERT_TRUE(text) << c.Value;
    // Where Text is null the spelling is left open, and just the number read back counts.
    if (c.Text) {
      EXPECT_EQ(*text, c.Text);
    }
    const double back = std::strtod(text->c_str(), nullptr);
    // NaN is apart because it may have many bit patterns, and the text "NaN" does not say which it
    // was.
    if (std::isnan(c.Value)) {
      EXPECT_TRUE(std::isnan(back)) << *text;
    } else {
      // Compares bits and not values, since 0.0 == -0.0 is true and a lost minus sign would go
      // unseen.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(c.Value)) << *text;
    }
  }
}

// Puts quotes, backslashes and line ends into every name that reaches a label, then looks the
// samples up by their escaped form. Parse would fault a name that got through raw, as it breaks
// the label pattern or the line.
TEST_F(MetricsTextTest, HostileNamesAreEscapedAndEveryLineStaysWhole) {
  // The configuration allows plain names only; the metrics do not count on it.
  const std::string line = "a\"b\\c\nd}";
  // Written raw, the south line's name would close its own label and start a second one called
  // evil. The north line's name also has a closing brace, which needs no escape within quotes and
  // must not end the label block.
  config_ = Config("g\"w", line, "x\",evil=\"1");
  config_.Lines[0].Meters[0].Name = "Boiler \"in\"\\\n";
  config_.Lines[0].Meters[0].ParameterNames = {"T \"1\"\\", "", "3\n3"};
  // The lines have new names now, so the calls below find them only after the table has taken the
  // new configuration.
  table_.Reconfigure(config_);
  table_.SetState(line, 5, TMeterState::Online);
  table_.SetValue(line, Value(5, 1, 1, 2), now_);
  table_.CountExchange(line, 5, TExchangeKind::Ok, 3000);
  table_.SetLineOpen(line, true);
  TModbusFigures modbus;
  modbus.Clients = 1;
  const std::string text = MetricsText(config_.Name, table_, {true, modbus, "1.0\"\\\n"}, now_);
  const TScrape s = Parse(text);
  EXPECT_TRUE(s.Faults.empty()) << Faults(s) << text;
  const std::string labels = R"(gateway="g\"w",line="a\"b\\c\nd}")";
  EXPECT_EQ(s.Value("orlenta_meter_up{" + labels + R"(,address="5"})"), "1") << text;
  EXPECT_EQ(s.Value("orlenta_meter_value{" + labels + R"(,address="5",parameter="1",unit="V"})"), "2") << text;
  EXPECT_EQ(s.Value("orlenta_line_open{" + labels + "}"), "1") << text;
  EXPECT_EQ(s.Value("orlenta_response_seconds_count{" + labels + "}"), "1") << text;
  EXPECT_EQ(s.Value(R"(orlenta_line_open{gateway="g\"w",line="x\",evil=\"1"})"), "0") << text;
  EXPECT_EQ(s.Value(R"(orlenta_mqtt_connected{gateway="g\"w"})"), "1") << text;
  EXPECT_EQ(s.Value(R"(orlenta_build_info{gateway="g\"w",version="1.0\"\\\n"})"), "1") << text;
  EXPECT_EQ(s.Value("orlenta_meter_info{" + labels + R"(,address="5",name="Boiler \"in\"\\\n",serial=""})"), "1")
      << text;
  EXPECT_EQ(s.Value("orlenta_parameter_info{" + labels + R"(,address="5",parameter="1",name="T \"1\"\\"})"), "1")
      << text;
  EXPECT_EQ(s.Value("orlenta_parameter_info{" + labels + R"(,address="5",parameter="3",name="3\n3"})"), "1") << text;
  // No sample was split or given a label of its own making.
  EXPECT_EQ(text.find("evil=\"1\""), std::string::npos) << text;
  // The rest of a name that had broken its line could itself pass for a sample, but it would not
  // start with the common prefix.
  for (const auto& [key, value] : s.Samples) EXPECT_TRUE(key.starts_with("orlenta_")) << key;
}

// Checks that each bucket holds all replies up to its bound and not just its own share. Of the
// five times, 3 and 5 ms give 2 at 0.005, 15 ms makes it 3 at 0.02, 0.7 s makes it 4 at 1, and 7 s
// is met only by +Inf, with 5.
TEST_F(MetricsTextTest, ResponseBucketsAreSummedUpToInf) {
  // Each bound belongs to its own bucket; 7 s is beyond the last and counts in +Inf only.
  for (std::int64_t us : {3000, 5000, 15000, 700000, 7000000}) table_.CountExchange("north", 5, TExchangeKind::Ok, us);
  // Exchanges without a good reply take no time.
  table_.CountExchange("north", 5, TExchangeKind::NoAnswer, -1);
  // Has a time although the reply was bad: counted, its 4 ms would raise all of the buckets by
  // one. It goes to another meter of the same line, since the histogram is kept by line.
  table_.CountExchange("north", 7, TExchangeKind::Crc, 4000);
  const TScrape s = Scrape();
  const std::vector<std::pair<const char*, const char*>> north = {
      {"0.005", "2"}, {"0.01", "2"}, {"0.02", "3"}, {"0.05", "3"}, {"0.1", "3"}, {"0.2", "3"},
      {"0.5", "3"},   {"1", "4"},    {"2", "4"},    {"5", "4"},    {"+Inf", "5"}};
  // One entry for each bound and one for +Inf. Were a bound added to the table, the test would
  // stop here rather than leave it unchecked.
  ASSERT_EQ(north.size(), TResponseHistogram::kBoundsS.size() + 1);
  for (const auto& [le, count] : north) {
    EXPECT_EQ(s.Value(std::string(R"(orlenta_response_seconds_bucket{gateway="gw",line="north",le=")") + le + "\"}"),
              count)
        << le;
    EXPECT_EQ(s.Value(std::string(R"(orlenta_response_seconds_bucket{gateway="gw",line="south",le=")") + le + "\"}"),
              "0")
        << le;
  }
  EXPECT_EQ(s.Value(R"(orlenta_response_seconds_count{gateway="gw",line="north"})"), "5");
  // Equal to the last bit, because the page's number must read back as the very double the table
  // holds.
  EXPECT_EQ(s.Number(R"(orlenta_response_seconds_sum{gateway="gw",line="north"})"),
            table_.Lines().front().Responses.SumS);
  // 0.003 + 0.005 + 0.015 + 0.7 + 7 is 7.723. The small margin allows for the rounding of a sum of
  // doubles.
  EXPECT_NEAR(s.Number(R"(orlenta_response_seconds_sum{gateway="gw",line="north"})"), 7.723, 1e-9);
  EXPECT_EQ(s.Value(R"(orlenta_response_seconds_count{gateway="gw",line="south"})"), "0");
  EXPECT_EQ(s.Value(R"(orlenta_response_seconds_sum{gateway="gw",line="south"})"), "0");
}

// The outcome counters are there from 0 for every meter, while the time of the last success has no
// sample until there was a success: a 0 would read as one in 1970.
TEST_F(MetricsTextTest, EveryOutcomeIsShownFromZeroAndTheLastSuccessOnceThereIsOne) {
  const auto outcome = [](const char* meter, std::string_view kind) {
    return std::string("orlenta_exchanges_total{gateway=\"gw\",") + meter + ",outcome=\"" + std::string(kind) + "\"}";
  };
  const char* const m5 = R"(line="north",address="5")";
  const char* const m7 = R"(line="north",address="7")";
  const char* const m3 = R"(line="south",address="3")";
  TScrape s = Scrape();
  for (const char* meter : {m5, m7, m3})
    for (std::string_view kind : kExchangeKindNames) EXPECT_EQ(s.Value(outcome(meter, kind)), "0") << meter << kind;
  EXPECT_FALSE(s.Has("orlenta_meter_last_success_timestamp_seconds{"));

  const std::map<TExchangeKind, int> times = {{TExchangeKind::Ok, 3},
                                              {TExchangeKind::NoAnswer, 2},
                                              {TExchangeKind::Crc, 1},
                                              {TExchangeKind::Short, 1},
                                              {TExchangeKind::Foreign, 4}};
  // The table takes the time of a success by itself, so the test can only enclose it between one
  // reading before the exchanges and one after.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  for (const auto& [kind, n] : times)
    for (int i = 0; i < n; ++i) table_.CountExchange("north", 5, kind, kind == TExchangeKind::Ok ? 2000 : -1);
  table_.CountExchange("south", 3, TExchangeKind::NoAnswer, -1);
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  s = Scrape();
  // The enum's value is the index into kExchangeKindNames, so the two have to keep the same order.
  // The counts differ enough that Ok, NoAnswer and Foreign cannot stand in for each other unseen.
  for (const auto& [kind, n] : times)
    EXPECT_EQ(s.Value(outcome(m5, kExchangeKindNames[static_cast<std::size_t>(kind)])), std::to_string(n));
  for (std::string_view kind : kExchangeKindNames) EXPECT_EQ(s.Value(outcome(m7, kind)), "0") << kind;
  EXPECT_EQ(s.Value(outcome(m3, "no_answer")), "1");

  // Seconds with their milliseconds, from the good exchange of meter 5 alone.
  const double last = s.Number(std::string("orlenta_meter_last_success_timestamp_seconds{gateway=\"gw\",") + m5 + "}");
  // Back to whole milliseconds without an error: near 1.7e9 s a double is off by at most 2^-23 s,
  // or 0.00012 ms, which is less than half the step between doubles near 1.7e12. The product
  // therefore rounds to the exact millisecond, and the next line may compare for equality.
  const double ms = last * 1000;
  EXPECT_EQ(ms, std::round(ms)) << last;
  EXPECT_GE(ms, static_cast<double>(before));
  EXPECT_LE(ms, static_cast<double>(after));
  EXPECT_FALSE(s.Has(std::string("orlenta_meter_last_success_timestamp_seconds{gateway=\"gw\",") + m7));
  EXPECT_FALSE(s.Has(std::string("orlenta_meter_last_success_timestamp_seconds{gateway=\"gw\",") + m3));
}

// Goes both ways, so neither gauge can stay at 1 once it was set. A meter without a state is shown
// as 0, the same as one that is offline.
TEST_F(MetricsTextTest, UpAndOpenFollowTheTable) {
  table_.SetState("north", 5, TMeterState::Online);
  table_.SetState("north", 7, TMeterState::Offline);
  table_.SetLineOpen("north", true);
  TScrape s = Scrape();
  EXPECT_EQ(s.Value(R"(orlenta_meter_up{gateway="gw",line="north",address="5"})"), "1");
  EXPECT_EQ(s.Value(R"(orlenta_meter_up{gateway="gw",line="north",address="7"})"), "0");
  EXPECT_EQ(s.Value(R"(orlenta_meter_up{gateway="gw",line="south",address="3"})"), "0");  // never asked
  EXPECT_EQ(s.Value(R"(orlenta_line_open{gateway="gw",line="north"})"), "1");
  EXPECT_EQ(s.Value(R"(orlenta_line_open{gateway="gw",line="south"})"), "0");

  table_.SetState("north", 5, TMeterState::Offline);
  table_.SetLineOpen("north", false);
  s = Scrape();
  EXPECT_EQ(s.Value(R"(orlenta_meter_up{gateway="gw",line="north",address="5"})"), "0");
  EXPECT_EQ(s.Value(R"(orlenta_line_open{gateway="gw",line="north"})"), "0");
}

// ---- The gateway at work, scraped over HTTP ----

constexpr int kWait = 10000;

// Status stays 0 when no answer came in time, which no expected status equals.
struct THttp {
  int Status = 0;
  std::string ContentType;
  std::string Allow;
  std::string Body;
};

// One request over its own network manager, waited for at most 10 s. The reply is declared after
// the manager, so it is destroyed before it.
THttp Ask(int port, const QString& path, const QByteArray& verb = "GET") {
  QNetworkAccessManager manager;
  // Keeps a proxy set up on the machine out of the way, which could not reach this loopback port.
  manager.setProxy(QNetworkProxy::NoProxy);
  const QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
  std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb));
  if (!RunUntil([&] { return reply->isFinished(); }, kWait)) return {};
  return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
          reply->rawHeader("Content-Type").toStdString(), reply->rawHeader("Allow").toStdString(),
          reply->readAll().toStdString()};
}

// One answer as read off the connection: the status line and headers, and what follows
// them as its body, Content-Length long.
struct TRawAnswer {
  // 0 when the first line is not a proper HTTP/1.1 status line.
  int Status = 0;
  std::string Headers;
  std::string ContentType;
  // -1 without the header, which sets it apart from a length given as 0.
  int ContentLength = -1;
  std::string Body;
};

// The header's value in a header block, "" without it.
std::string HeaderIn(const std::string& headers, const std::string& name) {
  // Each match starts at the line end before a header, which passes over the status line. The
  // value stops short of its own line end, so that is still there to start the next match. Names
  // are compared without regard to case, as HTTP has it.
  static const std::regex kHeader(R"re(\r\n([^:\r\n]+): ([^\r\n]*))re");
  for (std::sregex_iterator at(headers.begin(), headers.end(), kHeader), end; at != end; ++at)
    if (QString::fromStdString((*at)[1]).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
      return (*at)[2];
  return {};
}

// Takes one answer off the front of what came; false until it is all there. body: whether
// the answer has one (not for HEAD).
bool TakeAnswer(std::string& came, bool body, TRawAnswer& answer) {
  // Leaves came untouched when it returns false, so the caller can add more bytes and ask again
  // with the same string.
  const std::size_t end = came.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const std::string headers = came.substr(0, end);
  const std::string length = HeaderIn(headers, "Content-Length");
  // For HEAD the length names a body that is not sent. Waiting for that many bytes would swallow
  // the answer that follows.
  const std::size_t size = body ? std::strtoul(length.c_str(), nullptr, 10) : 0;
  if (came.size() < end + 4 + size) return false;
  static const std::regex kStatus(R"re(^HTTP/1\.1 ([0-9]{3}) .*)re");
  std::smatch m;
  const std::string status_line = headers.substr(0, headers.find("\r\n"));
  answer = {std::regex_match(status_line, m, kStatus) ? std::stoi(m[1]) : 0, headers, HeaderIn(headers, "Content-Type"),
            length.empty() ? -1 : std::stoi(length), came.substr(end + 4, size)};
  // Removes just this answer, which puts the next one at the front. A HEAD answer that did bring a
  // body would leave it there, and the GET answer read after it would have no valid status line.
  came.erase(0, end + 4 + size);
  return true;
}

// HEAD, then GET on the same connection, and the two answers as they came.
std::pair<TRawAnswer, TRawAnswer> HeadThenGet(int port) {
  // Sends both requests in one go on one connection, so the second answer comes right behind the
  // first and any stray byte between them shows. Two default answers, with status 0, mean it could
  // not connect.
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  if (!socket.waitForConnected(kWait)) return {};
  socket.write("HEAD /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string came;
  TRawAnswer head, get;
  // Remembers that the first answer is taken. Without it, a later round would take the GET answer
  // as that of HEAD, without its body.
  bool have_head = false;
  RunUntil(
      [&] {
        came += socket.readAll().toStdString();
        have_head = have_head || TakeAnswer(came, false, head);
        return have_head && TakeAnswer(came, true, get);
      },
      kWait);
  return {head, get};
}

// Runs the real gateway as a process of its own, against simulated meters, and scrapes it over
// HTTP. The tests can only watch it from outside, so they wait for a log line or a scrape instead
// of going by time.
class MetricsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Scrapes until the scrape satisfies the condition; the last scrape either way.
  template <typename Pred>
  TScrape ScrapeUntil(int port, Pred pred) {
    TScrape s;
    // Each round makes a new request and keeps its scrape in s. If the condition is never met, the
    // caller's own expectations fail on that last scrape and tell what was different, so a test
    // has to check again what it waited for.
    RunUntil([&] { return pred(s = Parse(Ask(port, QStringLiteral("/metrics")).Body)); }, kWait);
    return s;
  }

  // The gateway and line sections, with short times so that failures and stale values come within
  // seconds. As meters follows directly, it may start with further settings of the line, such as
  // pause_ms, but these must come before the first [[line.meter]].
  static std::string Line(const std::string& device, const std::string& meters) {
    return "[gateway]\nname = \"gw\"\n[[line]]\nname = \"line1\"\ndevice = \"" + device +
           "\"\ntimeout_ms = 200\nretry_s = 1\nstale_s = 2\n" + meters;
  }

  // Declared before gateway_, which is given its path. Members go in reverse order, so the
  // directory outlives the gateway that works in it.
  QTemporaryDir dir_;
  GatewayProcess gateway_{dir_.path(), kWait};
};

// One run through the whole life of the page: values appear, counters grow, other paths and verbs
// are turned away, and a meter made silent goes down while its neighbour stays up. Later parts
// compare with figures from earlier scrapes, so their order matters.
TEST_F(MetricsProcessTest, ScrapedOverHttpWhileTheGatewayPolls) {
  orlenta::testing::SimProcess sim({"--address", "5", "--address", "7"});
  // The units are given as codes and come back as symbols: 1 is V, 13 is Hz and 15 is µA. Meter 7
  // gets 16, which has no symbol and must show as an empty unit.
  for (const char* command : {"value 1 123.5 5", "set unit1 1 5", "value 2 50 5", "set unit2 13 5", "value 3 0.25 5",
                              "set unit3 15 5", "value 1 -7.75 7", "set unit1 16 7"})
    ASSERT_EQ(sim.Command(command).rfind("ok", 0), 0u) << command;
  // No broker listens on the MQTT port: the gateway tries on, and says so.
  const int modbus = FreeLoopbackPort();
  const int port = FreeLoopbackPort({modbus});
  const int broker = FreeLoopbackPort({modbus, port});
  // Taken before the gateway starts, so it is a lower bound for any success the gateway can
  // report.
  const qint64 started = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(
      Line(sim.LinkPath(),
           "[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 7\nparameters = [1]\n[[line.meter]]\n"
           "address = 9\n") +
      "[mqtt]\nurl = \"mqtt://127.0.0.1:" + std::to_string(broker) + "\"\n[modbus]\nlisten = \"127.0.0.1:" +
      std::to_string(modbus) + "\"\n[metrics]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n")));
  ASSERT_TRUE(gateway_.Logged("metrics: listening on 127.0.0.1:" + std::to_string(port) + "\n")) << gateway_.Log();
  // By then meter 9 has been asked in vain, so the counts of its silence below are there to be
  // read.
  ASSERT_TRUE(gateway_.Logged("meter 9 (meter 9) offline")) << gateway_.Log();

  const std::string m5 = R"(gateway="gw",line="line1",address="5")";
  const std::string m7 = R"(gateway="gw",line="line1",address="7")";
  const std::string m9 = R"(gateway="gw",line="line1",address="9")";
  // Left open after "parameter=", so it serves as the start of a full key and, by itself, as the
  // prefix for all values of meter 5.
  const std::string v5 = "orlenta_meter_value{" + m5 + ",parameter=";
  // Waits only for the samples to be there and leaves their values to the checks below, so a wrong
  // number is reported as such and not as a wait that ran out.
  TScrape s = ScrapeUntil(port, [&](const TScrape& s) {
    return s.Value("orlenta_meter_up{" + m5 + "}") == "1" && s.Value("orlenta_meter_up{" + m7 + "}") == "1" &&
           s.Has(v5 + "\"1\"") && s.Has(v5 + "\"2\"") && s.Has(v5 + "\"3\"") &&
           s.Has("orlenta_meter_value{" + m7 + ",parameter=\"1\"");
  });
  EXPECT_TRUE(s.Faults.empty()) << Faults(s);
  EXPECT_EQ(s.Value(v5 + R"("1",unit="V"})"), "123.5") << gateway_.Log();
  EXPECT_EQ(s.Value(v5 + R"("2",unit="Hz"})"), "50");
  EXPECT_EQ(s.Value(v5 + R"("3",unit="µA"})"), "0.25");
  EXPECT_EQ(s.Value("orlenta_meter_value{" + m7 + R"(,parameter="1",unit=""})"), "-7.75");
  // Meter 7 is set to parameter 1 alone, so nothing else may be shown for it.
  EXPECT_FALSE(s.Has("orlenta_meter_value{" + m7 + ",parameter=\"2\""));
  // Meter 9 is not on the line: down, no value, no success, its silence counted.
  EXPECT_EQ(s.Value("orlenta_meter_up{" + m9 + "}"), "0");
  EXPECT_FALSE(s.Has("orlenta_meter_value{" + m9));
  EXPECT_FALSE(s.Has("orlenta_meter_last_success_timestamp_seconds{" + m9));
  EXPECT_GE(s.Number("orlenta_exchanges_total{" + m9 + R"(,outcome="no_answer"})"), 1);
  EXPECT_EQ(s.Value("orlenta_exchanges_total{" + m9 + R"(,outcome="ok"})"), "0");
  const double last = s.Number("orlenta_meter_last_success_timestamp_seconds{" + m5 + "}") * 1000;
  EXPECT_GE(last, static_cast<double>(started));
  EXPECT_LE(last, static_cast<double>(QDateTime::currentMSecsSinceEpoch()));
  EXPECT_EQ(s.Value(R"(orlenta_line_open{gateway="gw",line="line1"})"), "1");
  const double answered = s.Number(R"(orlenta_response_seconds_count{gateway="gw",line="line1"})");
  EXPECT_GE(answered, 1);
  // The last bucket takes in every reply, so it has to agree with the count in the same scrape.
  EXPECT_EQ(s.Number(R"(orlenta_response_seconds_bucket{gateway="gw",line="line1",le="+Inf"})"), answered);
  EXPECT_EQ(s.Value(R"(orlenta_modbus_clients{gateway="gw"})"), "0");
  // "0" and not absent: MQTT is configured, and its connection is just not up.
  EXPECT_EQ(s.Value(R"(orlenta_mqtt_connected{gateway="gw"})"), "0");

  // The good exchanges go on being counted.
  const std::string ok5 = "orlenta_exchanges_total{" + m5 + R"(,outcome="ok"})";
  // Each good exchange counts, and three parameters were read by now, so at least 3. The figure is
  // then the mark that the next scrape has to pass.
  const double ok = s.Number(ok5);
  EXPECT_GE(ok, 3);
  s = ScrapeUntil(port, [&](const TScrape& s) { return s.Number(ok5) > ok; });
  EXPECT_GT(s.Number(ok5), ok);

  // The answer itself, and what is no scrape.
  const THttp metrics = Ask(port, QStringLiteral("/metrics"));
  EXPECT_EQ(metrics.Status, 200);
  EXPECT_EQ(metrics.ContentType, "text/plain; version=0.0.4; charset=utf-8");
  struct TOther {
    const char* Verb;
    const char* Path;
    int Status;
  };
  // The paths include one that starts like /metrics and one below it, so a match by prefix would
  // be caught. A wrong verb on the right path gives 405 and not 404, with the allowed verbs named
  // as HTTP requires for that status.
  for (const TOther& o : {TOther{"GET", "/", 404}, TOther{"GET", "/metricsx", 404}, TOther{"GET", "/metrics/x", 404},
                          TOther{"POST", "/metrics", 405}, TOther{"DELETE", "/metrics", 405}}) {
    const THttp answer = Ask(port, QString::fromLatin1(o.Path), o.Verb);
    EXPECT_EQ(answer.Status, o.Status) << o.Verb << " " << o.Path;
    EXPECT_EQ(answer.Body.find("orlenta_"), std::string::npos) << o.Verb << " " << o.Path;
    if (o.Status == 405) {
      EXPECT_EQ(answer.Allow, "GET, HEAD") << o.Verb << " " << o.Path;
    }
  }
  // HEAD: GET's status and headers, and not a byte of body, or it would be read as the
  // start of the answer after it on the same connection.
  const auto [head, get] = HeadThenGet(port);
  EXPECT_EQ(head.Status, 200) << head.Headers;
  EXPECT_EQ(head.ContentType, metrics.ContentType) << head.Headers;
  // HEAD still tells the length of a page it does not send.
  EXPECT_GT(head.ContentLength, 0) << head.Headers;
  EXPECT_EQ(get.Status, 200) << get.Headers;
  EXPECT_EQ(get.ContentType, metrics.ContentType) << get.Headers;
  EXPECT_TRUE(get.Body.starts_with("# HELP ")) << get.Body;
  EXPECT_EQ(get.ContentLength, static_cast<int>(get.Body.size()));
  // TakeAnswer cut the body at Content-Length, so a length too short would show up here as a last
  // line that is broken or has no end.
  EXPECT_TRUE(Parse(get.Body).Faults.empty()) << get.Body;

  // Made silent: down, its failures counted, and its values gone once older than stale_s.
  ASSERT_EQ(sim.Command("fault noreply address 5").rfind("ok", 0), 0u);
  const double silent = s.Number("orlenta_exchanges_total{" + m5 + R"(,outcome="no_answer"})");
  // Waits for both, as they need not come in the same scrape: the meter goes down by its failed
  // exchanges, its values by their age.
  s = ScrapeUntil(port, [&](const TScrape& s) { return s.Value("orlenta_meter_up{" + m5 + "}") == "0" && !s.Has(v5); });
  EXPECT_EQ(s.Value("orlenta_meter_up{" + m5 + "}"), "0") << gateway_.Log();
  EXPECT_FALSE(s.Has(v5)) << gateway_.Log();
  EXPECT_GT(s.Number("orlenta_exchanges_total{" + m5 + R"(,outcome="no_answer"})"), silent);
  // Meter 7 answers on.
  EXPECT_EQ(s.Value("orlenta_meter_up{" + m7 + "}"), "1");
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
}

// The outcomes of a meter's exchanges, from its labels on.
std::map<std::string, double> Outcomes(const TScrape& s, const std::string& meter) {
  // Holds an entry for each kind. One missing on the page is NaN, which is not equal even to
  // itself, so a comparison with the expected map fails on it.
  std::map<std::string, double> counted;
  for (const std::string_view kind : kExchangeKindNames)
    counted[std::string(kind)] =
        s.Number("orlenta_exchanges_total{" + meter + ",outcome=\"" + std::string(kind) + "\"}");
  return counted;
}

// The requests the simulator heard for a meter of its own, from its traffic log (-v).
double RequestsHeard(const orlenta::testing::SimProcess& sim, int address) {
  // Counts the lines that record a request received for this address. The space before the
  // number's "to" and the match at the line's very end keep address 5 from counting those for 15.
  std::istringstream log(sim.ErrorText());
  double heard = 0;
  for (std::string line; std::getline(log, line);)
    heard += line.find(" RX ") != std::string::npos && line.ends_with(" to " + std::to_string(address));
  return heard;
}

// Each exchange counts once, by how it ended, so that a meter's outcomes add up to the
// requests it was sent: a reply from another address is foreign and not silence as
// well; bytes after a reply, while no request is open, are no exchange at all.
TEST_F(MetricsProcessTest, EachRequestIsOneExchangeWhateverElseComes) {
  // One way for the line to misbehave, set by the simulator's options, along with the one outcome
  // that must then hold every exchange.
  struct TCase {
    std::vector<std::string> Sim;
    const char* Pause;
    const char* Outcome;  // how every exchange ends
  };
  const std::vector<TCase> cases = {
      {{"--fault", "otheraddr,address,5"}, "0", "foreign"},
      // Paced, so that the bytes come after the reply was taken, in the pause.
      {{"--fault", "extra,3,cmd,ReadValue,address,5", "--pace"}, "300", "ok"},
  };
  const std::string m5 = R"(gateway="gw",line="line1",address="5")";
  for (const TCase& c : cases) {
    // -v is what makes the simulator log the requests that RequestsHeard counts.
    std::vector<std::string> args = {"--address", "5", "-v"};
    args.insert(args.end(), c.Sim.begin(), c.Sim.end());
    orlenta::testing::SimProcess sim(args);
    const int port = FreeLoopbackPort();
    ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(
        Line(sim.LinkPath(), std::string("pause_ms = ") + c.Pause + "\n[[line.meter]]\naddress = 5\n") +
        "[metrics]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n")));
    ASSERT_TRUE(gateway_.Logged("metrics: listening on 127.0.0.1:" + std::to_string(port) + "\n")) << gateway_.Log();
    // Past the first few, and taken while no exchange is half way.
    double heard = 0;
    // The scrape is taken first and the log read after it, so a request sent in between makes the
    // log one ahead, and the round is tried again. Counting a foreign reply as silence too would
    // give 8 for 4 requests; the sums would never meet, and the checks below would fail.
    const TScrape s = ScrapeUntil(port, [&](const TScrape& s) {
      const std::map<std::string, double> counted = Outcomes(s, m5);
      heard = RequestsHeard(sim, 5);
      return counted.at(c.Outcome) >= 4 &&
             std::accumulate(counted.begin(), counted.end(), 0.0,
                             [](double sum, const auto& kind) { return sum + kind.second; }) == heard;
    });
    std::map<std::string, double> expected;
    for (const std::string_view kind : kExchangeKindNames) expected[std::string(kind)] = 0;
    // Everything heard must be under this one outcome, with the others at 0. heard comes from the
    // same round as s, so the two belong together.
    expected[c.Outcome] = heard;
    EXPECT_GE(heard, 4) << c.Outcome << "\n" << sim.ErrorText();
    EXPECT_EQ(Outcomes(s, m5), expected) << c.Outcome << "\n" << gateway_.Log() << sim.ErrorText();
    // Stopped within the loop, as the next case starts the same gateway_ again with another
    // configuration and a new simulator.
    EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
  }
}

// The version the gateway says it is.
std::string GatewayVersion() {
  // Asks the program itself, so the test need not know the number. It takes the last word printed,
  // without the line end, and gives "" if the program did not finish or printed nothing, which the
  // caller checks for.
  QProcess version;
  version.start(GatewayProcess::BinaryPath(), {QStringLiteral("--version")});
  if (!version.waitForFinished(kWait)) return {};
  const QStringList words = QString::fromUtf8(version.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
  return words.isEmpty() ? std::string() : words.back().trimmed().toStdString();
}

TEST_F(MetricsProcessTest, InfoNamesTheGatewayItsMetersAndWhatIsPolled) {
  orlenta::testing::SimProcess sim({"--address", "5", "--address", "7"});
  // One fewer than a meter can have, so that the page has to drop parameter 3 once meter 5 is
  // identified.
  ASSERT_EQ(sim.Command("set params 2 5").rfind("ok", 0), 0u);
  const int port = FreeLoopbackPort();
  // A name of quotes, a backslash and a line end, as TOML allows.
  ASSERT_TRUE(gateway_.Start(
      gateway_.WriteConfig(Line(sim.LinkPath(),
                                "[[line.meter]]\naddress = 5\nname = \"Boiler \\\"in\\\" \\\\ \\n2\"\n"
                                "parameter_names = [\"\", \"Flow \\\"m3\\\"\"]\n"
                                "[[line.meter]]\naddress = 7\nparameters = [3]\n[[line.meter]]\naddress = 9\n") +
                           "[metrics]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n")));
  ASSERT_TRUE(gateway_.Logged("metrics: listening on 127.0.0.1:" + std::to_string(port) + "\n")) << gateway_.Log();
  const std::string m5 = R"({gateway="gw",line="line1",address="5")";
  const std::string m7 = R"({gateway="gw",line="line1",address="7")";
  const std::string m9 = R"({gateway="gw",line="line1",address="9")";
  // The serial is left open after its first digit: a meter not yet identified has serial="" and
  // does not match. This counts on the simulator's serials starting with 1; the full ones are
  // compared further down.
  const TScrape s = ScrapeUntil(port, [&](const TScrape& s) {
    return s.Has("orlenta_meter_info" + m5 + R"(,name="Boiler \"in\" \\ \n2",serial="1)") &&
           s.Has("orlenta_meter_info" + m7 + R"(,name="meter 7",serial="1)");
  });
  EXPECT_TRUE(s.Faults.empty()) << Faults(s);
  const std::string version = GatewayVersion();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(
      s.Starting("orlenta_build_info"),
      (std::map<std::string, std::string>{{R"(orlenta_build_info{gateway="gw",version=")" + version + "\"}", "1"}}));
  // The serials come from the simulator's own state, so they are checked against what the meter
  // really reports.
  const std::map<std::string, std::string> meters = {
      {"orlenta_meter_info" + m5 + R"(,name="Boiler \"in\" \\ \n2",serial=")" + sim.State(5).at("serial") + "\"}", "1"},
      {"orlenta_meter_info" + m7 + R"(,name="meter 7",serial=")" + sim.State(7).at("serial") + "\"}", "1"},
      // Not on the line: never identified.
      {"orlenta_meter_info" + m9 + R"(,name="meter 9",serial=""})", "1"},
  };
  EXPECT_EQ(s.Starting("orlenta_meter_info"), meters) << gateway_.Log();
  const std::map<std::string, std::string> params = {
      // The two meter 5 says it has.
      {"orlenta_parameter_info" + m5 + R"(,parameter="1",name="Parameter 1"})", "1"},
      {"orlenta_parameter_info" + m5 + R"(,parameter="2",name="Flow \"m3\""})", "1"},
      {"orlenta_parameter_info" + m7 + R"(,parameter="3",name="Parameter 3"})", "1"},
      // All it may have.
      {"orlenta_parameter_info" + m9 + R"(,parameter="1",name="Parameter 1"})", "1"},
      {"orlenta_parameter_info" + m9 + R"(,parameter="2",name="Parameter 2"})", "1"},
      {"orlenta_parameter_info" + m9 + R"(,parameter="3",name="Parameter 3"})", "1"},
  };
  EXPECT_EQ(s.Starting("orlenta_parameter_info"), params) << gateway_.Log();
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
}

// A libmodbus client of the gateway's Modbus port: the exception each request got.
class TModbusAsker {
 public:
  // Connects at once, with 2 s allowed for each answer. A failed connection is not reported here,
  // so a test must ask Connected() before it sends anything.
  explicit TModbusAsker(int port) : ctx_(modbus_new_tcp("127.0.0.1", port), modbus_free) {
    modbus_set_response_timeout(ctx_.get(), 2, 0);
    connected_ = modbus_connect(ctx_.get()) == 0;
  }
  // The connection is closed here, before the member ctx_ frees the context it belongs to.
  ~TModbusAsker() { modbus_close(ctx_.get()); }
  bool Connected() const { return connected_; }

  // 0 when answered with registers, else the exception code; -1 without an answer.
  int Read(int unit, int function, int start, int count) {
    // Addresses the request to this unit, which is the meter's address in these tests. Function 4
    // reads input registers, and any other number is sent as function 3, so other functions have
    // to go through Raw.
    modbus_set_slave(ctx_.get(), unit);
    std::vector<std::uint16_t> words(static_cast<std::size_t>(count));
    const int got = function == 4 ? modbus_read_input_registers(ctx_.get(), start, count, words.data())
                                  : modbus_read_registers(ctx_.get(), start, count, words.data());
    return Exception(got);
  }
  // A request of a function libmodbus has no call for, as raw bytes from the unit id on;
  // libmodbus leaves its answer unchecked.
  int Raw(const std::vector<std::uint8_t>& request) {
    if (modbus_send_raw_request(ctx_.get(), request.data(), static_cast<int>(request.size())) < 0) return -1;
    std::vector<std::uint8_t> answer(MODBUS_TCP_MAX_ADU_LENGTH);
    // Takes in an answer of any function, which is why the buffer has to have room for the longest
    // message Modbus TCP allows.
    const int got = modbus_receive_confirmation(ctx_.get(), answer.data());
    // The function code comes right after the header, so the header's length is its index. The
    // exception code, if there is one, is the byte after it, hence the two bytes asked for below.
    const auto function = static_cast<std::size_t>(modbus_get_header_length(ctx_.get()));
    if (got < 0 || static_cast<std::size_t>(got) < function + 2) return -1;
    // An exception repeats the function with its top bit set: 0x2B comes back as 0xAB, followed by
    // the code.
    return answer[function] & 0x80 ? answer[function + 1] : 0;
  }

 private:
  static int Exception(int got) {
    if (got >= 0) return 0;
    // libmodbus reports an exception through errno, as MODBUS_ENOBASE plus the code, so code 0x0A
    // gives 10 here. An errno of the system, as for a time-out, lies outside the range and becomes
    // -1. It must be read before another call can change errno.
    return errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 0x20 ? errno - MODBUS_ENOBASE : -1;
  }

  std::unique_ptr<modbus_t, void (*)(modbus_t*)> ctx_;
  bool connected_ = false;
};

// Starts from an untouched Modbus port and makes known requests and refusals, so the whole set of
// Modbus samples can be compared exactly. With max_clients = 1 a single second client is enough to
// be refused.
TEST_F(MetricsProcessTest, ModbusRequestsExceptionsAndRefusedClientsAreCounted) {
  orlenta::testing::SimProcess sim({"--address", "5"});
  const int modbus = FreeLoopbackPort();
  const int port = FreeLoopbackPort({modbus});
  ASSERT_TRUE(gateway_.Start(
      gateway_.WriteConfig(Line(sim.LinkPath(), "[[line.meter]]\naddress = 5\n") +
                           "[modbus]\nlisten = \"127.0.0.1:" + std::to_string(modbus) +
                           "\"\nmax_clients = 1\n[metrics]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n")));
  ASSERT_TRUE(gateway_.Logged("metrics: listening on 127.0.0.1:" + std::to_string(port) + "\n")) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("modbus: listening on 127.0.0.1:" + std::to_string(modbus) + "\n")) << gateway_.Log();
  const std::string gw = R"({gateway="gw")";
  // Nothing asked yet: the functions served and the documented exceptions from 0.
  const std::map<std::string, std::string> none = {
      {"orlenta_modbus_clients" + gw + "}", "0"},
      {"orlenta_modbus_exceptions_total" + gw + R"(,code="1"})", "0"},
      {"orlenta_modbus_exceptions_total" + gw + R"(,code="10"})", "0"},
      {"orlenta_modbus_exceptions_total" + gw + R"(,code="11"})", "0"},
      {"orlenta_modbus_exceptions_total" + gw + R"(,code="2"})", "0"},
      {"orlenta_modbus_exceptions_total" + gw + R"(,code="3"})", "0"},
      {"orlenta_modbus_refused_total" + gw + "}", "0"},
      {"orlenta_modbus_requests_total" + gw + R"(,function="3"})", "0"},
      {"orlenta_modbus_requests_total" + gw + R"(,function="4"})", "0"},
  };
  // Read before anything connects to the Modbus port, as all later figures are built on these
  // zeros.
  EXPECT_EQ(Parse(Ask(port, QStringLiteral("/metrics")).Body).Starting("orlenta_modbus_"), none);

  // A header that lies, while no other client is there.
  QTcpSocket liar;
  liar.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(modbus));
  ASSERT_TRUE(liar.waitForConnected(kWait));
  liar.write(QByteArray::fromHex("000100010006050400060001"));
  // Waits until the gateway has closed the connection. The only place must be free again before
  // the real client comes, or that one would be refused instead.
  ASSERT_TRUE(RunUntil([&] { return liar.state() == QAbstractSocket::UnconnectedState; }, kWait));
  ASSERT_TRUE(gateway_.Logged("modbus: 1 client refused: 1 for a header that lies\n")) << gateway_.Log();

  TModbusAsker client(modbus);
  ASSERT_TRUE(client.Connected());
  // The reads stay at the edges of the range served: 14 with 2 registers ends at 15, the last one,
  // while 14 with 3 would reach 16 and gets exception 2. Unit 42 is no meter of this gateway and
  // gets 0x0A.
  struct TAsk {
    int Unit, Function, Start, Count, Exception;
  };
  // Registers 6-15 are served whatever the meter's state.
  for (const TAsk& a : {TAsk{5, 4, 6, 10, 0}, TAsk{5, 4, 14, 2, 0}, TAsk{5, 3, 6, 1, 0}, TAsk{42, 4, 6, 1, 0x0A},
                        TAsk{5, 3, 14, 3, 0x02}})
    EXPECT_EQ(client.Read(a.Unit, a.Function, a.Start, a.Count), a.Exception) << a.Unit << " " << a.Start;
  // Read device identification (0x2B), which the gateway does not serve.
  EXPECT_EQ(client.Raw({5, 0x2B, 0x0E, 0x01, 0x00}), 0x01);

  // One more than max_clients.
  QTcpSocket beyond;
  beyond.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(modbus));
  // Succeeds although the client is one too many: the system completes the connection before the
  // gateway has a say, so the refusal shows only as the close waited for next.
  ASSERT_TRUE(beyond.waitForConnected(kWait));
  ASSERT_TRUE(RunUntil([&] { return beyond.state() == QAbstractSocket::UnconnectedState; }, kWait));

  // Starts from the zeros and changes just what was asked. Requests answered with an exception
  // count as well: function 4 has its two good reads and the one to unit 42, function 3 one good
  // and one past the range, and 43 the raw one.
  std::map<std::string, std::string> asked = none;
  // The client is still connected; the two that were refused do not count.
  asked["orlenta_modbus_clients" + gw + "}"] = "1";
  asked["orlenta_modbus_requests_total" + gw + R"(,function="4"})"] = "3";
  asked["orlenta_modbus_requests_total" + gw + R"(,function="3"})"] = "2";
  asked["orlenta_modbus_requests_total" + gw + R"(,function="43"})"] = "1";
  asked["orlenta_modbus_exceptions_total" + gw + R"(,code="10"})"] = "1";
  asked["orlenta_modbus_exceptions_total" + gw + R"(,code="2"})"] = "1";
  asked["orlenta_modbus_exceptions_total" + gw + R"(,code="1"})"] = "1";
  // One for the bad header and one for the client beyond the limit: both reasons go into the same
  // counter.
  asked["orlenta_modbus_refused_total" + gw + "}"] = "2";
  // The second refusal was the last thing done, so a scrape that has it has all the requests
  // before it too.
  const TScrape s =
      ScrapeUntil(port, [&](const TScrape& s) { return s.Value("orlenta_modbus_refused_total" + gw + "}") == "2"; });
  EXPECT_EQ(s.Starting("orlenta_modbus_"), asked);
  // The second refusal within the minute waits for the next line.
  const std::size_t first = gateway_.Log().find("client refused");
  // Searches from the end of the first refusal's line on, so that line itself is not found again.
  EXPECT_EQ(gateway_.Log().find("refused", gateway_.Log().find('\n', first)), std::string::npos) << gateway_.Log();
  EXPECT_EQ(gateway_.Stop(), 0) << gateway_.Log();
  // Told as the gateway stops, not lost.
  EXPECT_NE(gateway_.Log().find("modbus: 1 client refused since the last such line: 1 beyond max_clients = 1\n"),
            std::string::npos)
      << gateway_.Log();
}

}  // namespace
