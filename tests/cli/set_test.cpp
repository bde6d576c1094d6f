// set: each setting written with exactly the request the window's page sends for it,
// and the meter holding it afterwards; values that are not right are refused before
// anything goes on the line.
#include "tests/cli/cli_fixture.h"

using namespace orlenta::clitest;

namespace {

// The text as the meter stores it: the head, already in code page bytes, then blanks up to 64.
// "abc" is followed by 61 of them.
Bytes InfoPayload(const std::string& cp1251_head) {
  Bytes bytes(cp1251_head.begin(), cp1251_head.end());
  bytes.resize(64, ' ');
  return bytes;
}

// What is typed, what must go on the line for it, and what the meter must hold afterwards. Fields
// not listed in state are not checked.
struct SetCase {
  const char* name;
  std::vector<std::string> setup;  // control lines for the meter first
  QStringList args;                // after "set"
  const char* command;
  Bytes payload;
  std::vector<std::pair<std::string, std::string>> state;  // the meter's fields afterwards
};

// Parameter number, scale as a single-precision float with its high byte first, unit code,
// decimal-point code. 173.2 is 0x432D3333; its point stands fourth, so dp is 2.
const Bytes kParam1Scale173_2{0x01, 0x43, 0x2D, 0x33, 0x33, 0x01, 0x02};
// 2007 is 0x44FAE000. It has no point, which gives dp 3; unit 13 is Hz.
const Bytes kParam2Scale2007Hz{0x02, 0x44, 0xFA, 0xE0, 0x00, 13, 0x03};

// An address goes low byte first, unlike the scale: 300 is 0x012C, sent as 2C 01. Numbers too big
// for their field are cut, not refused: 70000 - 65536 leaves 4464, or 0x1170, and a setpoint of
// 300 leaves 300 - 256 = 44. Text is cut at 64 bytes, and a character the code page lacks is sent
// as a question mark. Units given by name and by code must produce the same bytes.
const std::vector<SetCase> kSetCases{
    {"Address", {}, {"address", "300"}, "WriteAddress", {0x2C, 0x01}, {{"address", "300"}}},
    {"AddressKeepsTheLow16Bits", {}, {"address", "70000"}, "WriteAddress", {0x70, 0x11}, {{"address", "4464"}}},
    {"Brightness", {}, {"brightness", "2"}, "WriteBrightness", {2}, {{"brightness", "2"}}},
    {"BrightnessOff", {}, {"brightness", "0"}, "WriteBrightness", {0}, {{"brightness", "0"}}},
    {"MinSetpointKeepsTheLowByte", {}, {"min", "300"}, "WriteMinSetpoint", {44}, {{"min", "44"}}},
    {"MaxSetpoint", {}, {"max", "120"}, "WriteMaxSetpoint", {120}, {{"max", "120"}}},
    {"OutputDouble", {}, {"output", "double"}, "WriteOutputLevel", {1}, {{"level", "1"}}},
    {"OutputNominal", {"set level 1"}, {"output", "nominal"}, "WriteOutputLevel", {0}, {{"level", "0"}}},
    {"TextIsPaddedWithSpaces", {}, {"text", "abc"}, "WriteInfoText", InfoPayload("abc"),
     {{"info", PlainHex(InfoPayload("abc"))}}},
    {"TextIsCutAfterSixtyFour", {}, {"text", QString(70, 'x')}, "WriteInfoText", Bytes(64, 'x'),
     {{"info", PlainHex(Bytes(64, 'x'))}}},
    {"TextInCodePage1251", {}, {"text", "абв"}, "WriteInfoText", InfoPayload("\xE0\xE1\xE2"),
     {{"info", PlainHex(InfoPayload("\xE0\xE1\xE2"))}}},
    {"TextCharacterOutsideTheCodePage", {}, {"text", "a日b"}, "WriteInfoText", InfoPayload("a?b"),
     {{"info", PlainHex(InfoPayload("a?b"))}}},
    {"ParamUnitByName", {}, {"param", "1", "173.2", "В"}, "WriteParamInfo", kParam1Scale173_2,
     {{"scale1", "173.2"}, {"unit1", "1"}, {"dp1", "2"}}},
    {"ParamUnitByCode", {}, {"param", "1", "173.2", "1"}, "WriteParamInfo", kParam1Scale173_2,
     {{"scale1", "173.2"}, {"unit1", "1"}, {"dp1", "2"}}},
    {"ParamWithoutPointUnitByName", {}, {"param", "2", "2007", "Hz"}, "WriteParamInfo", kParam2Scale2007Hz,
     {{"scale2", "2007"}, {"unit2", "13"}, {"dp2", "3"}}},
    {"ParamWithoutPointUnitByCode", {}, {"param", "2", "2007", "13"}, "WriteParamInfo", kParam2Scale2007Hz,
     {{"scale2", "2007"}, {"unit2", "13"}, {"dp2", "3"}}},
    // 12.5 is 0x41480000 in single precision; the point stands third, so dp 1.
    {"ParamLastUnitOfTheList", {}, {"param", "3", "12.5", "mkA"}, "WriteParamInfo",
     {0x03, 0x41, 0x48, 0x00, 0x00, 15, 0x01}, {{"scale3", "12.5"}, {"unit3", "15"}, {"dp3", "1"}}},
};

class Sets : public CliTest, public ::testing::WithParamInterface<SetCase> {};

// The setup goes in as the simulator starts, before the log is marked. OutputNominal needs it:
// nominal is the default, so without level 1 first the state would look right even if nothing were
// written.
TEST_P(Sets, SendTheWindowsPayloadAndChangeTheMeter) {
  const SetCase& c = GetParam();
  StartSim({}, c.setup);
  const std::size_t mark = LogMark();

  const CliResult run = Cli(QStringList{"set"} + c.args);
  ASSERT_EQ(run.code, 0) << Describe(c.args, run);
  EXPECT_EQ(run.out, "");

  const std::vector<LoggedFrame> requests = RequestsSince(mark);
  // Exactly one request: a setting is written without reading the meter before or after.
  ASSERT_EQ(requests.size(), 1u) << LogSince(mark);
  EXPECT_EQ(requests[0].command, c.command);
  // Compared as hex text so that a failure shows the bytes readably.
  EXPECT_EQ(SpacedHex(requests[0].Payload()), SpacedHex(c.payload));
  const auto state = State();
  for (const auto& [field, value] : c.state) EXPECT_EQ(state.at(field), value) << field;
}

INSTANTIATE_TEST_SUITE_P(Settings, Sets, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  QStringList args;  // after "set"
  const char* said;  // on standard error
};

// Brightness and unit codes have limits that are enforced, while setpoints and addresses are
// refused for not being whole numbers, not for their size. Unit codes are tried on both sides of
// the list, at 0 and at 16, one past the last code, 15. The last two cases lack an argument and
// get the usage text.
const std::vector<RefusedCase> kRefusedCases{
    {"BrightnessThree", {"brightness", "3"}, "brightness: a step 0, 1 or 2 is needed, not 3"},
    {"UnitNameNotInTheList", {"param", "1", "100", "Ом"}, "Неверно задана единица измерения: 'Ом'"},
    {"UnitCodeBeyondTheList", {"param", "1", "100", "16"}, "Неверно задана единица измерения: '16'"},
    {"UnitCodeZero", {"param", "1", "100", "0"}, "Неверно задана единица измерения: '0'"},
    {"ScaleNotANumber", {"param", "1", "1.2.3", "В"}, "'1.2.3' is not a valid floating point value"},
    {"SetpointNotANumber", {"min", "12a"}, "'12a' is not a valid integer value"},
    {"AddressNotANumber", {"address", "3,5"}, "'3,5' is not a valid integer value"},
    {"OutputOfNoName", {"output", "triple"}, "'triple' is not an output level"},
    {"NotASetting", {"colour", "1"}, "'colour' is not a setting"},
    {"NoValue", {"min"}, "usage: orlenta-cli"},
    {"ParamWithoutUnit", {"param", "1", "100"}, "usage: orlenta-cli"},
};

class RefusedSets : public CliTest, public ::testing::WithParamInterface<RefusedCase> {};

// The state before and after is compared whole, not just the field the arguments name, so a write
// to any other setting shows as well.
TEST_P(RefusedSets, ExitWith2AndSendNothing) {
  const RefusedCase& c = GetParam();
  StartSim();
  const auto before = State();
  const std::size_t mark = LogMark();

  const CliResult run = Cli(QStringList{"set"} + c.args);
  EXPECT_EQ(run.code, 2) << Describe(c.args, run);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  // An empty list of requests would not prove silence, since bytes can reach the meters without
  // making a frame.
  ExpectNothingSentSince(mark);
  EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedSets, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
