// Every command of the meter over the pseudo-terminal: what the reads report and what
// the writes change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "protocol/float.h"
#include "tests/sim/sim_fixture.h"

using namespace orlenta;
using namespace orlenta::simtest;

namespace {

using State = std::map<std::string, std::string>;

// An address with both bytes in use, and a state unlike the defaults, so that a
// reply built from the wrong field or byte cannot match by chance.
constexpr std::uint16_t kAddress = 0x1234;
const std::vector<std::string> kUnusualState{
    "set serial 48879",  "set year 2031",      "set brightness 2", "set min 7",
    "set max 93",        "set level 1",        "set scale2 173.2", "set unit2 16",
    "set dp2 3",         "set text \"Щит №7 — ввод Б\"",
};

Bytes FloatBytes(float x) {
  Bytes b(4);
  FloatToBytes(b.data(), x);
  return b;
}

Bytes Byte(const std::string& decimal) { return {static_cast<std::uint8_t>(std::stoul(decimal))}; }

class Commands : public SimTest {
 protected:
  void SetUp() override {
    StartSim({"--address", std::to_string(kAddress)});
    for (const std::string& line : kUnusualState) Control(line);
  }

  Bytes Ask(TCmd cmd, const Bytes& payload = {}) {
    const Bytes reply = line_->Exchange(Request(kAddress, cmd, payload), ReplyLen(cmd));
    EXPECT_EQ(reply.size(), ReplyLen(cmd)) << Show(reply);
    EXPECT_TRUE(CrcOk(reply)) << Show(reply);
    EXPECT_EQ(FrameAddress(reply), kAddress) << Show(reply);
    if (reply.size() > 2) {
      EXPECT_EQ(reply[2], kCommands[cmd].Code) << Show(reply);
    }
    return reply;
  }
};

Bytes ParamInfo(const State& s, const std::string& n) {
  Bytes b = FloatBytes(std::stof(s.at("scale" + n)));
  b.push_back(Byte(s.at("unit" + n))[0]);
  b.push_back(Byte(s.at("dp" + n))[0]);
  b.push_back(0);
  return b;
}

Bytes FromHex(const std::string& hex) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    b.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return b;
}

struct ReadCase {
  const char* name;
  TCmd cmd;
  Bytes payload;
  // The reply's data bytes as the state line says they must be.
  std::function<Bytes(const State&)> expected;
};

const std::vector<ReadCase> kReads{
    {"ReadParamInfo 1", ReadParamInfo, {1}, [](const State& s) { return ParamInfo(s, "1"); }},
    {"ReadParamInfo 2", ReadParamInfo, {2}, [](const State& s) { return ParamInfo(s, "2"); }},
    {"ReadParamInfo 3", ReadParamInfo, {3}, [](const State& s) { return ParamInfo(s, "3"); }},
    {"ReadOutputLevel", ReadOutputLevel, {}, [](const State& s) { return Byte(s.at("level")); }},
    {"ReadBrightness", ReadBrightness, {}, [](const State& s) { return Byte(s.at("brightness")); }},
    {"ReadAddress", ReadAddress, {}, [](const State&) { return Bytes{}; }},
    {"ReadInfoText", ReadInfoText, {}, [](const State& s) { return FromHex(s.at("info")); }},
    {"ReadMaxSetpoint", ReadMaxSetpoint, {}, [](const State& s) { return Byte(s.at("max")); }},
    {"ReadMinSetpoint", ReadMinSetpoint, {}, [](const State& s) { return Byte(s.at("min")); }},
    {"ReadSerial", ReadSerial, {},
     [](const State& s) {
       const auto serial = std::stoul(s.at("serial"));
       return Bytes{static_cast<std::uint8_t>(std::stoul(s.at("year")) - 2000), static_cast<std::uint8_t>(serial >> 8),
                    static_cast<std::uint8_t>(serial & 0xFF), Byte(s.at("params"))[0]};
     }},
};

TEST_F(Commands, ReadsReportTheState) {
  const State state = sim_.State();
  for (const ReadCase& c : kReads) {
    SCOPED_TRACE(c.name);
    const Bytes reply = Ask(c.cmd, c.payload);
    EXPECT_EQ(Show(ReplyData(reply)), Show(c.expected(state)));
  }
  EXPECT_EQ(sim_.State(), state) << "a read changed the state";
}

TEST_F(Commands, TheInfoTextIsCp1251) {
  // "Щит №7" in code page 1251, as the text set above begins.
  const Bytes data = ReplyData(Ask(ReadInfoText));
  ASSERT_EQ(data.size(), 64u);
  EXPECT_EQ(Show(Bytes(data.begin(), data.begin() + 6)), Show({0xD9, 0xE8, 0xF2, 0x20, 0xB9, 0x37}));
  EXPECT_EQ(data.back(), ' ');
}

struct WriteCase {
  const char* name;
  TCmd write;
  Bytes payload;
  std::map<std::string, std::string> changed;  // state fields after the write
  TCmd read;
  Bytes read_payload;
  Bytes read_data;  // what the read then reports
};

// Test names in ctest show the case, not its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class Writes : public Commands, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Writes, ChangeTheStateAndReadBack) {
  const WriteCase& c = GetParam();
  const State before = sim_.State();
  const Bytes ack = Ask(c.write, c.payload);
  EXPECT_EQ(ack.size(), 6u);

  State after = sim_.State();
  for (const auto& [field, value] : c.changed) {
    EXPECT_EQ(after.at(field), value) << field;
    after[field] = before.at(field);
  }
  EXPECT_EQ(after, before) << "a write changed more than its own fields";
  EXPECT_EQ(Show(ReplyData(Ask(c.read, c.read_payload))), Show(c.read_data));
}

Bytes InfoPayload() {
  Bytes text(64, ' ');
  const Bytes hello{0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2};  // "Привет" in code page 1251
  std::copy(hello.begin(), hello.end(), text.begin());
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    AllWrites, Writes,
    ::testing::Values(
        WriteCase{"ParamInfo", WriteParamInfo, {1, 0x43, 0x2D, 0x33, 0x33, 4, 0},
                  {{"scale1", "173.2"}, {"unit1", "4"}, {"dp1", "0"}}, ReadParamInfo, {1},
                  {0x43, 0x2D, 0x33, 0x33, 4, 0, 0}},
        WriteCase{"ParamInfoOfTheThird", WriteParamInfo, {3, 0xC2, 0x48, 0x00, 0x00, 15, 3},
                  {{"scale3", "-50"}, {"unit3", "15"}, {"dp3", "3"}}, ReadParamInfo, {3},
                  {0xC2, 0x48, 0x00, 0x00, 15, 3, 0}},
        WriteCase{"OutputLevel", WriteOutputLevel, {0}, {{"level", "0"}}, ReadOutputLevel, {}, {0}},
        WriteCase{"Brightness", WriteBrightness, {0}, {{"brightness", "0"}}, ReadBrightness, {}, {0}},
        WriteCase{"MaxSetpoint", WriteMaxSetpoint, {120}, {{"max", "120"}}, ReadMaxSetpoint, {}, {120}},
        WriteCase{"MinSetpoint", WriteMinSetpoint, {3}, {{"min", "3"}}, ReadMinSetpoint, {}, {3}},
        WriteCase{"InfoText", WriteInfoText, InfoPayload(), {{"info", HexString(InfoPayload())}}, ReadInfoText, {},
                  InfoPayload()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, ParameterNumbersOutsideTheMeterGetNoReplyAndChangeNothing) {
  Control("set params 2");
  const State before = sim_.State();
  for (const Bytes& request : {Request(kAddress, ReadValue, {3}), Request(kAddress, ReadValue, {0}),
                               Request(kAddress, ReadParamInfo, {3}), Request(kAddress, ReadParamInfo, {200}),
                               Request(kAddress, WriteParamInfo, {3, 0x41, 0x20, 0, 0, 1, 1})}) {
    line_->Write(request);
    ExpectOnlyReplyTo(Request(kAddress, ReadBrightness), ReadBrightness);
  }
  EXPECT_EQ(sim_.State(), before);
  EXPECT_EQ(ReplyData(Ask(ReadSerial))[3], 2);
}

TEST_F(Commands, ReadingsMoveWithinTheScaleAndDifferByParameter) {
  Control("set scale2 5");
  for (int param = 1; param <= 3; ++param) {
    const float scale = std::stof(sim_.State().at("scale" + std::to_string(param)));
    std::vector<double> readings;
    for (int k = 0; k < 6; ++k) {
      const Bytes data = ReplyData(Ask(ReadValue, {static_cast<std::uint8_t>(param)}));
      ASSERT_EQ(data.size(), 5u);
      readings.push_back(BytesToFloat(WireWord(data.data())));
      std::this_thread::sleep_for(milliseconds(20));
    }
    for (double r : readings) {
      EXPECT_GE(r, 0.0) << "param " << param;
      EXPECT_LE(r, scale) << "param " << param;
    }
    EXPECT_NE(*std::ranges::min_element(readings), *std::ranges::max_element(readings))
        << "param " << param << " does not move";
  }
}

TEST_F(Commands, AFixedReadingIsReportedExactlyUntilMadeLiveAgain) {
  Control("value 2 42.5");
  EXPECT_EQ(sim_.State().at("value2"), "42.5");
  const Bytes fixed = FloatBytes(42.5f);
  for (int k = 0; k < 3; ++k) {
    const Bytes data = ReplyData(Ask(ReadValue, {2}));
    EXPECT_EQ(Show(Bytes(data.begin(), data.begin() + 4)), Show(fixed));
  }
  Control("value 2 live");
  const Bytes data = ReplyData(Ask(ReadValue, {2}));
  EXPECT_NE(Show(Bytes(data.begin(), data.begin() + 4)), Show(fixed));
}

TEST(Defaults, ThreeDistinctParametersAndAText) {
  orlenta::testing::SimProcess sim;
  sim.Start();
  const auto s = sim.State();
  EXPECT_EQ(s.at("params"), "3");
  EXPECT_EQ(s.at("address"), "0");
  std::set<std::string> units{s.at("unit1"), s.at("unit2"), s.at("unit3")};
  std::set<std::string> dps{s.at("dp1"), s.at("dp2"), s.at("dp3")};
  EXPECT_EQ(units.size(), 3u);
  EXPECT_EQ(dps.size(), 3u);
  for (const char* scale : {"scale1", "scale2", "scale3"}) EXPECT_GT(std::stof(s.at(scale)), 0.0f);
  EXPECT_NE(s.at("info"), HexString(Bytes(64, ' '))) << "the info text is blank";
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
