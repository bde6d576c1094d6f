// Command names come from the command table: each row's name must be its own
// command's, or a log would name the wrong command and a typed name send another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "protocol/command_names.h"

using namespace orlenta;

namespace {

// The names are spelled out in the cases instead of being taken from kCommands, so a wrong name in
// a table row cannot agree with itself.
struct NameCase {
  TCmd cmd;
  const char* name;
};

class CommandNames : public ::testing::TestWithParam<NameCase> {};

// The code is taken from the row at index cmd, so the lookup by code must lead back to that same
// row; two rows sharing a code would fail for one of them.
TEST_P(CommandNames, NameCodeAndCommandFindEachOther) {
  const auto [cmd, name] = GetParam();
  EXPECT_EQ(CommandName(cmd), name);
  EXPECT_EQ(CommandByName(name), cmd);
  EXPECT_EQ(CommandByCode(kCommands[cmd].Code), cmd);
  std::string lower = name;
  // Lookup by name ignores case: "readvalue" must still find ReadValue. The lambda takes unsigned
  // char because std::tolower is undefined for negative values other than EOF.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(CommandByName(lower), cmd);
}

// A command is covered only if it has a row here. The last argument names each test after its
// command, so the names must stay unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    All, CommandNames,
    ::testing::Values(NameCase{WriteParamInfo, "WriteParamInfo"}, NameCase{ReadParamInfo, "ReadParamInfo"},
                      NameCase{WriteOutputLevel, "WriteOutputLevel"}, NameCase{ReadOutputLevel, "ReadOutputLevel"},
                      NameCase{ReadValue, "ReadValue"}, NameCase{WriteBrightness, "WriteBrightness"},
                      NameCase{ReadBrightness, "ReadBrightness"}, NameCase{WriteAddress, "WriteAddress"},
                      NameCase{ReadAddress, "ReadAddress"}, NameCase{WriteInfoText, "WriteInfoText"},
                      NameCase{ReadInfoText, "ReadInfoText"}, NameCase{WriteMaxSetpoint, "WriteMaxSetpoint"},
                      NameCase{ReadMaxSetpoint, "ReadMaxSetpoint"}, NameCase{WriteMinSetpoint, "WriteMinSetpoint"},
                      NameCase{ReadMinSetpoint, "ReadMinSetpoint"}, NameCase{ReadSerial, "ReadSerial"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandNamesUnknown, NothingIsFoundForWhatTheTableLacks) {
  // kCommandCount is one past the last index, so the name lookup must check its range before it
  // reads the table.
  EXPECT_EQ(CommandName(static_cast<TCmd>(kCommandCount)), "?");
  // A part of a name or a name with a tail is no match, and the "?" given for an unknown command
  // does not read back as one.
  for (const char* name : {"", "Read", "ReadValueX", "Read Value", "?"}) {
    EXPECT_EQ(CommandByName(name), std::nullopt) << '"' << name << '"';
  }
  for (const std::uint8_t code : {0x02, 0x42, 0x4B, 0xFF}) EXPECT_EQ(CommandByCode(code), std::nullopt) << int(code);
}

}  // namespace
