// scan: every address of a range asked once, at each speed asked for; the meters that
// answer are listed, and only they.
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "tests/cli/cli_fixture.h"

using namespace orlenta::clitest;

namespace {

// Neither check ends the test. Text that is not a JSON array gives an empty array, so a comparison
// with expected meters fails as well.
QJsonArray ParseArray(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  EXPECT_TRUE(doc.isArray()) << text;
  return doc.array();
}

// Year and parameter count are the same for the simulated meters here. Serial numbers go up by one
// in the order the addresses are given: 12345, 12346, 12347.
QJsonObject Found(int address, int baud, int serial) {
  return {{"address", address}, {"baud", baud}, {"serial", serial}, {"year", 2024}, {"params", 3}};
}

// The addresses asked for ReadSerial, whether a meter was there or not.
std::vector<int> AskedAddresses(const std::string& log) {
  std::vector<int> addresses;
  // Received frames are the requests; the meters' replies are logged too and must not count as
  // asked.
  for (const LoggedFrame& f : LoggedFrames(log))
    if (f.received && f.command == "ReadSerial") addresses.push_back(f.address);
  return addresses;
}

TEST_F(CliTest, ScanFindsExactlyTheMetersOnTheLine) {
  StartSim({"--address", "3", "--address", "117", "--address", "200"});
  const std::string out = CliOk({"scan", "--from", "0", "--to", "247", "--json"});
  EXPECT_EQ(ParseArray(out), (QJsonArray{Found(3, 9600, 12345), Found(117, 9600, 12346), Found(200, 9600, 12347)}));

  // Holds 0 to 247. Comparing whole vectors demands every address once and in rising order, so a
  // skipped or repeated request fails.
  std::vector<int> every(248);
  for (int a = 0; a < 248; ++a) every[static_cast<std::size_t>(a)] = a;
  EXPECT_EQ(AskedAddresses(LogSince(0)), every);
}

// The range starts above address 3, so that meter is left out although it is on the line.
TEST_F(CliTest, ScanAsTextListsAMeterALine) {
  StartSim({"--address", "3", "--address", "117", "--address", "200"});
  const CliResult run = Cli({"scan", "--from", "100", "--to", "210"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                "address 117  9600 Bd  serial 12346  year 2024  parameters 3",
                                "address 200  9600 Bd  serial 12347  year 2024  parameters 3",
                            }));
}

// Finding nothing is not an error: the exit code stays 0 and the remark goes to standard error,
// leaving standard output empty.
TEST_F(CliTest, ScanOfAnEmptyRangeFindsNothingAndSaysSo) {
  StartSim({"--address", "3"});
  const CliResult run = Cli({"scan", "--from", "4", "--to", "12"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("no device answered"), std::string::npos) << run.err;
  EXPECT_EQ(AskedAddresses(LogSince(0)), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(CliTest, ScanFindsAMeterAtTheSpeedItListensAt) {
  StartSim({"--baud", "4800", "--address", "7"});
  const std::string out = CliOk({"scan", "--bauds", "9600,4800", "--from", "0", "--to", "10", "--json"});
  EXPECT_EQ(ParseArray(out), QJsonArray{Found(7, 4800, 12345)});

  // All eleven requests of 5 bytes asked at 9600 went unheard; then all eleven reached
  // the meters at 4800.
  const std::string log = LogSince(0);
  static const QRegularExpression kUnheard(QStringLiteral(R"((\d+) bytes? at 9600 Bd ignored: the meters listen at 4800 Bd)"));
  int unheard_bytes = 0;
  for (const std::string& line : Lines(log)) {
    const QRegularExpressionMatch m = kUnheard.match(QString::fromStdString(line));
    // Adds up bytes instead of counting lines, so it does not matter how the simulator splits them
    // between log lines. A request is two address bytes, the command and two of CRC, hence 11 * 5
    // = 55.
    if (m.hasMatch()) unheard_bytes += m.captured(1).toInt();
  }
  EXPECT_EQ(unheard_bytes, 11 * 5) << log;
  // Each address appears once although it was asked at two speeds, as requests at 9600 make no
  // frame.
  EXPECT_EQ(AskedAddresses(log), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

}  // namespace
