// --help and --version: what a person reads first, with nothing else to set up.
#include <QRegularExpression>

#include "tests/cli/cli_fixture.h"

using namespace orlenta::clitest;

namespace {

const std::vector<QString> kCommands{"info", "get", "set", "poll", "scan", "save", "load", "raw"};

TEST_F(CliTest, HelpListsEveryCommandWithAnExample) {
  const CliResult run = Bare({"--help"});
  ASSERT_EQ(run.code, 0) << run.err;
  const QString help = QString::fromStdString(run.out);
  for (const QString& command : kCommands) {
    SCOPED_TRACE(command.toStdString());
    // Its own line in the list of commands...
    EXPECT_TRUE(help.contains(QRegularExpression(QStringLiteral("\\n  %1 ").arg(command))));
    // ...and an example that runs it, after the common options.
    EXPECT_TRUE(help.contains(QRegularExpression(QStringLiteral("e\\.g\\. orlenta-cli( -\\S+ \\S+)* %1( |\\n)").arg(command))));
  }
  for (const char* option : {"--device", "--port", "--baud", "--address", "--timeout", "--json", "--verbose",
                             "--pause", "--count", "--duration", "--csv", "--from", "--to", "--bauds", "--dry-run",
                             "--with-address", "--reply-len", "--version"})
    EXPECT_TRUE(help.contains(QString::fromLatin1(option))) << option;
  EXPECT_TRUE(help.contains(QStringLiteral("Exit status: 0 done; 1 no answer or a wrong checksum; 2 a usage error")));
}

TEST_F(CliTest, VersionIsTheProjects) {
  const CliResult run = Bare({"--version"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, std::string("orlenta-cli ") + ORLENTA_CLI_VERSION + "\n");
}

}  // namespace
