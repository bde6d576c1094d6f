// The exit status scripts go by: 0 done; 1 no answer or a wrong checksum; 2 a usage
// error or a value that is not a number; 3 the port cannot be opened. Each failure
// says why on standard error and prints nothing on standard output.
#include "tests/cli/cli_fixture.h"

using namespace orlenta::clitest;

namespace {

struct StatusCase {
  const char* name;
  std::vector<std::string> setup;  // control lines for the meter first
  QStringList args;                // after "-d <link>"
  int code;
  const char* said;  // on standard error
};

// Faults hit the next request only; a short time-out keeps a silent meter quick.
const std::vector<StatusCase> kStatusCases{
    {"Done", {}, {"get", "min"}, 0, ""},
    {"NoReply", {"fault noreply next 1"}, {"-t", "300", "get", "min"}, 1, "Прибор не отвечает"},
    {"WrongChecksum", {"fault crc next 1"}, {"get", "min"}, 1, "Ошибка контрольной суммы !"},
    {"NoSuchParameter", {"set params 2"}, {"-t", "300", "get", "param", "3"}, 1, "Прибор не отвечает"},
    {"NoReplyWhilePolling", {"fault noreply cmd ReadValue"}, {"-t", "300", "poll", "--count", "3"}, 1,
     "Прибор не отвечает"},
    {"BadOption", {}, {"--colour", "info"}, 2, "Unknown option 'colour'"},
    {"UnknownCommand", {}, {"frobnicate"}, 2, "'frobnicate' is not a command"},
    {"NoCommand", {}, {}, 2, "no command given"},
    {"AddressNotANumber", {}, {"-a", "12a", "info"}, 2, "'12a' is not a valid integer value"},
    {"CountNotANumber", {}, {"poll", "--count", "12a"}, 2, "'12a' is not a valid integer value"},
    {"DurationNotANumber", {}, {"poll", "--duration", "soon"}, 2, "'soon' is not a valid floating point value"},
    {"OptionOfAnotherCommand", {}, {"info", "--pause", "5"}, 2, "--pause does not go with info"},
    {"TooManyArguments", {}, {"info", "now"}, 2, "usage: orlenta-cli"},
    {"PollOfNoParameter", {}, {"poll", "4"}, 2, "parameters are 1, 2 or 3, not 4"},
    {"RawNotHex", {}, {"raw", "05", "zz", "44"}, 2, "'zz' is not hexadecimal bytes"},
    {"RawWithoutCode", {}, {"raw", "05", "00"}, 2, "two address bytes and a command code"},
    {"ScanBackwards", {}, {"scan", "--from", "9", "--to", "3"}, 2, "--from/--to"},
    {"LoadOfNoFile", {}, {"load", "missing.json"}, 2, "missing.json"},
};

class ExitStatuses : public CliTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ExitStatuses, TellScriptsWhatWentWrong) {
  const StatusCase& c = GetParam();
  StartSim({}, c.setup);
  const std::size_t mark = LogMark();

  const CliResult run = Cli(c.args);
  EXPECT_EQ(run.code, c.code) << Describe(c.args, run);
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  if (c.code != 0) {
    EXPECT_EQ(run.out, "");
  }
  // A command line that is not right is refused before the line is touched.
  if (c.code == 2) ExpectNothingSentSince(mark);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ExitStatuses, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PortCase {
  const char* name;
  QStringList args;  // after "-d <no such device>"
};

class MissingPorts : public CliTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(MissingPorts, Exit3NamingTheDevice) {
  const QString device = WorkFile("no-such-tty");
  const QStringList args = QStringList{"-d", device} + GetParam().args;
  const CliResult run = Bare(args);
  EXPECT_EQ(run.code, 3) << Describe(args, run);
  EXPECT_EQ(run.out, "");
  // A device named by its path is named by it alone: no COM number the program picked,
  // no advice about a table it did not use.
  EXPECT_EQ(run.err, "Cannot open serial port " + device.toStdString() +
                         ": the device does not exist. Check that the converter is plugged in.\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, MissingPorts,
                         ::testing::Values(PortCase{"Info", {"info"}}, PortCase{"Get", {"get", "min"}},
                                           PortCase{"Set", {"set", "min", "5"}}, PortCase{"Poll", {"poll"}},
                                           PortCase{"Scan", {"scan", "--to", "3"}},
                                           PortCase{"Raw", {"raw", "00", "00", "44"}},
                                           PortCase{"Save", {"save", "profile-out.json"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A command that is not one is told first, whatever the options say of the line: with
// no port at all, with a port that does not exist, with an option of another command.
TEST_F(CliTest, AMistypedCommandIsToldBeforeAnythingElse) {
  const QString absent = WorkFile("no-such-tty");
  const QStringList cases[] = {{"infoo"},
                               {"-d", absent, "infoo"},
                               {"-p", "9", "infoo"},
                               {"infoo", "--pause", "5"},
                               {"--user-settings", "infoo"}};
  for (const QStringList& args : cases) {
    const CliResult run = Bare(args);
    EXPECT_EQ(run.code, 2) << Describe(args, run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "'infoo' is not a command; see orlenta-cli --help\n") << Describe(args, run);
  }
}

// The settings file's COM number: the window's words, its device and the table's hint.
TEST_F(CliTest, APortOfTheSettingsIsNamedAsTheWindowNamesIt) {
  const QString absent = WorkFile("no-such-tty");
  WriteText(WorkFile("cfg.xml"), QStringLiteral("<Orlenta><Main Port=\"4\" Baud=\"9600\" Pause=\"100\"/>"
                                                "<Ports><Port Number=\"4\" Device=\"%1\"/></Ports></Orlenta>")
                                     .arg(absent)
                                     .toUtf8());
  const CliResult run = Bare({"info"});
  EXPECT_EQ(run.code, 3) << run.err;
  EXPECT_EQ(run.err, "Cannot open serial port COM4 (" + absent.toStdString() +
                         "): the device does not exist. Check that the converter is plugged in, or map the COM "
                         "number to its device in the Ports table of cfg.xml.\n");
}

}  // namespace
