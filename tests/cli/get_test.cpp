// get: each setting read from the meter, as a line of text and as JSON, against what
// the simulated meter was set to hold.
#include <QJsonDocument>

#include "tests/cli/cli_fixture.h"

using namespace orlenta::clitest;

namespace {

// The meter sits at an address of two bytes, so that reading it proves both.
const QStringList kAt300{"-a", "300"};

struct GetCase {
  const char* name;
  std::vector<std::string> setup;  // control lines for the meter
  QStringList args;                // after "get"
  std::string text;
  const char* json;
};

std::string Padded(const std::string& utf8_head, std::size_t spaces) { return utf8_head + std::string(spaces, ' '); }

const std::vector<GetCase> kGetCases{
    {"Address", {}, {"address"}, "300", R"({"address":300})"},
    {"Serial",
     {"set serial 12000", "set year 2007", "set params 2"},
     {"serial"},
     "12000 2007 2",
     R"({"serial":12000,"year":2007,"params":2})"},
    {"Brightness", {"set brightness 2"}, {"brightness"}, "2", R"({"brightness":2})"},
    {"MinSetpoint", {"set min 15"}, {"min"}, "15", R"({"min":15})"},
    {"MaxSetpoint", {"set max 115"}, {"max"}, "115", R"({"max":115})"},
    {"OutputNominal", {"set level 0"}, {"output"}, "nominal", R"({"output":"nominal"})"},
    {"OutputDouble", {"set level 1"}, {"output"}, "double", R"({"output":"double"})"},
    {"OutputOfNoName", {"set level 7"}, {"output"}, "7", R"({"output":"7"})"},
    {"Text", {"set text \"Щит №5\""}, {"text"}, Padded("Щит №5", 58), nullptr},
    // 'a' 'b' 'c' 0 'd' ...: the text ends at the first zero byte.
    {"TextEndsAtZero", {"set info 616263006465" + std::string(116, '0')}, {"text"}, "abc", R"({"text":"abc"})"},
    {"Param",
     {"set scale2 173.2", "set unit2 4", "set dp2 2"},
     {"param", "2"},
     "173.2 ВАР (unit 4, dp 2)",
     R"({"number":2,"scale":"173.2","unit":4,"unit_name":"ВАР","dp":2})"},
    {"ParamWithAUnitOutsideTheList",
     {"set scale3 2007", "set unit3 16", "set dp3 0"},
     {"param", "3"},
     "2007.000 (unit 16, dp 0)",
     R"({"number":3,"scale":"2007.000","unit":16,"unit_name":"","dp":0})"},
};

class Gets : public CliTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(Gets, ShowTheMetersSettingAsTextAndJson) {
  const GetCase& c = GetParam();
  StartSim({"--address", "300"}, c.setup);

  EXPECT_EQ(CliOk(kAt300 + QStringList{"get"} + c.args), c.text + "\n");
  const QJsonObject expected =
      c.json ? ParseObject(c.json) : QJsonObject{{c.args[0], QString::fromStdString(c.text)}};
  EXPECT_EQ(CliJson(kAt300 + QStringList{"get"} + c.args + QStringList{"--json"}), expected)
      << QJsonDocument(expected).toJson().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Settings, Gets, ::testing::ValuesIn(kGetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What get reads is what the meter holds now, not a copy: a change on the meter shows
// at the next get.
TEST_F(CliTest, GetReadsTheMeterAfresh) {
  StartSim();
  EXPECT_EQ(CliOk({"get", "min"}), State().at("min") + "\n");
  Sim("set min 33");
  EXPECT_EQ(CliOk({"get", "min"}), "33\n");
  EXPECT_EQ(CommandNames(RequestsSince(0)), (std::vector<std::string>{"ReadMinSetpoint", "ReadMinSetpoint"}));
}

}  // namespace
