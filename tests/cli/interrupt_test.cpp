// Ctrl+C (SIGINT), or SIGTERM from a service manager, during a poll into a CSV file:
// the program ends as if done, and the file holds every value whole.
#include <signal.h>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/poll_rows.h"
#include "tests/support/run_until.h"

using namespace orlenta::clitest;
using orlenta::testing::RunUntil;

namespace {

struct SignalCase {
  const char* name;
  int signal_number;
};

class Interrupts : public CliTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Interrupts, EndThePollWith0AndACompleteFile) {
  StartSim();
  const QString csv = WorkFile("log.csv");
  const QStringList args = OnLine({"poll", "1", "2", "--pause", "50", "--csv", csv});
  const auto process = StartCli(args, dir_.path());
  ASSERT_TRUE(process->waitForStarted(10000));
  // The header and a few rows written: the poll is well under way.
  ASSERT_TRUE(RunUntil([&] { return Lines(ReadText(csv)).size() >= 4; }, 20000)) << ReadText(csv);

  ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), GetParam().signal_number), 0);
  const CliResult run = FinishCli(*process, 10000);
  EXPECT_EQ(run.code, 0) << Describe(args, run);
  EXPECT_EQ(run.out, "");

  const std::string text = ReadText(csv);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], kCsvHeader);
  lines.erase(lines.begin());
  const std::vector<PollRow> rows = CsvRows(lines);
  EXPECT_EQ(rows.size(), lines.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].param, i % 2 == 0 ? 1 : 2) << lines[i];
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupts,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT}, SignalCase{"Terminate", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
