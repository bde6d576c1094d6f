/*
 * Drives orlenta-cli against a simulated meter and looks at both ends of the exchange: what the
 * program printed and what the simulator logged. StartSim comes before Cli, which takes the link
 * path from the simulator; Bare does without one. A test takes LogMark, runs a command and passes
 * the mark to LogSince or RequestsSince, which leave out the earlier traffic.
 */
#include "tests/cli/cli_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <sstream>

namespace orlenta::clitest {

// A fatal failure here keeps the test body from running without its temporary folder.
void CliTest::SetUp() { ASSERT_TRUE(dir_.isValid()); }

void CliTest::StartSim(const std::vector<std::string>& args, const std::vector<std::string>& setup) {
  std::vector<std::string> all{"-v"};
  all.insert(all.end(), args.begin(), args.end());
  sim_.Start(all);
  // A refused line fails the test, but the assertion returns from Sim only, so the lines after it
  // are still sent.
  for (const std::string& line : setup) Sim(line);
}

QStringList CliTest::OnLine(const QStringList& args) const {
  return QStringList{"-d", QString::fromStdString(sim_.LinkPath())} + args;
}

CliResult CliTest::Cli(const QStringList& args, int timeout_ms) { return Bare(OnLine(args), timeout_ms); }

CliResult CliTest::Bare(const QStringList& args, int timeout_ms) { return RunCli(args, dir_.path(), timeout_ms); }

std::string CliTest::CliOk(const QStringList& args) {
  const CliResult run = Cli(args);
  EXPECT_EQ(run.code, 0) << Describe(args, run);
  // A run that went well has nothing to warn of.
  EXPECT_EQ(run.err, "") << Describe(args, run);
  return run.out;
}

QJsonObject CliTest::CliJson(const QStringList& args) { return ParseObject(CliOk(args)); }

void CliTest::Sim(const std::string& line) {
  const std::string reply = sim_.Command(line);
  // rfind from position 0 matches at the start only: "ok 5" passes, "not ok" does not.
  ASSERT_EQ(reply.rfind("ok", 0), 0u) << line << ": " << reply;
}

std::map<std::string, std::string> CliTest::State(std::optional<std::uint16_t> address) {
  return sim_.State(address);
}

std::size_t CliTest::LogMark() const { return sim_.ErrorText().size(); }

std::string CliTest::LogSince(std::size_t mark) const { return sim_.ErrorText().substr(mark); }

std::vector<LoggedFrame> CliTest::RequestsSince(std::size_t mark) const { return Requests(LogSince(mark)); }

void CliTest::ExpectNothingSentSince(std::size_t mark, std::uint16_t address) {
  const QStringList probe{"-a", QString::number(address), "get", "brightness"};
  const CliResult run = Cli(probe);
  ASSERT_EQ(run.code, 0) << Describe(probe, run);
  const std::string log = LogSince(mark);
  // The probe's request and its reply carry the same command name, hence the pair; a frame sent
  // earlier would make the list longer.
  EXPECT_EQ(CommandNames(LoggedFrames(log)), (std::vector<std::string>{"ReadBrightness", "ReadBrightness"})) << log;
  // Bytes that made no frame, or came at another speed, are logged as received too.
  std::size_t received = 0;
  for (const std::string& line : Lines(log)) received += line.find(" RX ") != std::string::npos;
  EXPECT_EQ(received, 1u) << log;
}

QString CliTest::WorkFile(const QString& name) const { return dir_.filePath(name); }

std::string CliTest::ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

void CliTest::WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(text), text.size());
}

QJsonObject ParseObject(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  // Neither check stops the test: on bad input the caller gets an empty object and goes on.
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in: " << text;
  EXPECT_TRUE(doc.isObject()) << text;
  return doc.object();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A closing line end adds no entry, while an empty line inside the text is kept.
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace orlenta::clitest
