// info: everything the meter tells, in one go, equal to what the simulated meter holds.
#include <QJsonArray>
#include <cmath>

#include "protocol/cp1251.h"
#include "tests/cli/cli_fixture.h"

using namespace orlenta::clitest;

namespace {

struct InfoCase {
  const char* name;
  std::vector<std::string> setup;
};

// InfoTextShowsOneSettingALine takes the second case by its index, so a case put before it breaks
// that test.
const std::vector<InfoCase> kInfoCases{
    {"AsMade", {}},
    {"Configured",
     {"set serial 4321", "set year 2019", "set params 2", "set brightness 0", "set min 5", "set max 95",
      "set level 1", "set scale1 600", "set unit1 5", "set dp1 1", "set scale2 20", "set unit2 14",
      "set dp2 3", "set text \"Насос №2, ввод\""}},
};

int Field(const std::map<std::string, std::string>& state, const std::string& name) {
  return std::stoi(state.at(name));
}

// The info text as the meter keeps it: 64 bytes of code page 1251, read to the first zero.
std::string StateText(const std::string& hex) {
  std::string bytes;
  // Two hex digits make one byte: 616200 gives a, b and a zero, which is cut below to "ab". With
  // no zero byte the whole text is kept.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return orlenta::Cp1251ToUtf8(bytes.substr(0, bytes.find('\0')));
}

void ExpectInfoIsTheState(const QJsonObject& info, const std::map<std::string, std::string>& state) {
  // A field that is missing or not a number reads as -1, so it cannot pass for a real setting of
  // 0.
  EXPECT_EQ(info["address"].toInt(-1), Field(state, "address"));
  EXPECT_EQ(info["serial"].toInt(-1), Field(state, "serial"));
  EXPECT_EQ(info["year"].toInt(-1), Field(state, "year"));
  EXPECT_EQ(info["params"].toInt(-1), Field(state, "params"));
  EXPECT_EQ(info["brightness"].toInt(-1), Field(state, "brightness"));
  EXPECT_EQ(info["min"].toInt(-1), Field(state, "min"));
  EXPECT_EQ(info["max"].toInt(-1), Field(state, "max"));
  EXPECT_EQ(info["output"].toString(), Field(state, "level") == 0 ? "nominal" : "double");
  EXPECT_EQ(info["text"].toString().toStdString(), StateText(state.at("info")));

  const QJsonArray params = info["parameters"].toArray();
  // Comparing the counts first catches a parameter left out of the output, which the loop over
  // that output would not notice.
  ASSERT_EQ(params.size(), Field(state, "params"));
  for (qsizetype i = 0; i < params.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    SCOPED_TRACE("parameter " + n);
    const QJsonObject p = params[i].toObject();
    EXPECT_EQ(p["number"].toInt(-1), i + 1);
    const int dp = Field(state, "dp" + n);
    EXPECT_EQ(p["dp"].toInt(-1), dp);
    EXPECT_EQ(p["unit"].toInt(-1), Field(state, "unit" + n));
    // Shown with 3 - dp decimals: equal to the meter's scale to half the last of them.
    bool number = false;
    const double scale = p["scale"].toString().toDouble(&number);
    ASSERT_TRUE(number) << p["scale"].toString().toStdString();
    // With dp 1 the scale has two decimals and may be off by 0.005; with dp 3 it has none and may
    // be off by 0.5. The 1e-9 allows for binary rounding at the limit.
    EXPECT_LE(std::fabs(scale - std::stod(state.at("scale" + n))), 0.5 * std::pow(10.0, dp - 3) + 1e-9);
  }
}

class Infos : public CliTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(Infos, JsonIsTheMetersState) {
  StartSim({"--address", "17"}, GetParam().setup);
  ExpectInfoIsTheState(CliJson({"-a", "17", "info", "--json"}), State());
}

INSTANTIATE_TEST_SUITE_P(Meters, Infos, ::testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, InfoTextShowsOneSettingALine) {
  StartSim({"--address", "17"}, kInfoCases[1].setup);
  // The 14 characters of the text and 50 spaces fill the 64 the meter keeps. The scales follow
  // their dp: 600.00 for dp 1, 20 for dp 3.
  const std::vector<std::string> expected{
      "address     17",
      "serial      4321",
      "year        2019",
      "parameters  2",
      "brightness  0",
      "min         5 %",
      "max         95 %",
      "output      double",
      "text        Насос №2, ввод" + std::string(50, ' '),
      "param 1     600.00 кВ (unit 5, dp 1)",
      "param 2     20 mA (unit 14, dp 3)",
  };
  EXPECT_EQ(Lines(CliOk({"-a", "17", "info"})), expected);
}

TEST_F(CliTest, InfoReadsEachSettingOnceAndOnlyTheParametersTheMeterHas) {
  StartSim();
  Sim("set params 1");
  CliOk({"info"});
  // Mark 0 takes the log from its start. The order counts too, and the single ReadParamInfo comes
  // from the one parameter set above.
  EXPECT_EQ(CommandNames(RequestsSince(0)),
            (std::vector<std::string>{"ReadAddress", "ReadSerial", "ReadBrightness", "ReadMinSetpoint",
                                      "ReadMaxSetpoint", "ReadOutputLevel", "ReadInfoText", "ReadParamInfo"}));
}

}  // namespace
