// poll: the characteristics of the chosen parameters first, then their values in turn
// with the pause after each, as text rows or CSV, until --count or --duration.
#include <QElapsedTimer>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/poll_rows.h"

using namespace orlenta::clitest;

namespace {

std::vector<std::string> Units(const std::vector<PollRow>& rows) {
  std::vector<std::string> units;
  for (const PollRow& r : rows) units.push_back(r.unit);
  return units;
}

// The printed text rather than the double, so the number of decimals counts: "123.5" and "123.50"
// would differ.
std::vector<std::string> Values(const std::vector<PollRow>& rows) {
  std::vector<std::string> values;
  for (const PollRow& r : rows) values.push_back(r.value_text);
  return values;
}

// --count counts values over the whole poll, not rounds: five values over parameters 1 and 3 give
// three rows of the first and two of the second.
TEST_F(CliTest, PollReadsTheCharacteristicsFirstThenTheValuesInTurn) {
  StartSim();
  Sim("value 1 123.456");
  Sim("value 3 49.98");
  // Marked just before the poll, so the requests checked below are those of this run.
  const std::size_t mark = LogMark();
  const std::vector<PollRow> rows = TextRows(Lines(CliOk({"poll", "1", "3", "--count", "5", "--pause", "0"})));

  EXPECT_EQ(Params(rows), (std::vector<int>{1, 3, 1, 3, 1}));
  // Laid out by each parameter's decimal-point code: dp 2 keeps one decimal, dp 1 two.
  EXPECT_EQ(Values(rows), (std::vector<std::string>{"123.5", "49.98", "123.5", "49.98", "123.5"}));
  EXPECT_EQ(Units(rows), (std::vector<std::string>{"В", "Hz", "В", "Hz", "В"}));

  const std::vector<LoggedFrame> requests = RequestsSince(mark);
  EXPECT_EQ(CommandNames(requests),
            (std::vector<std::string>{"ReadParamInfo", "ReadParamInfo", "ReadValue", "ReadValue", "ReadValue",
                                      "ReadValue", "ReadValue"}));
  // Each of these requests carries one byte, the parameter number: 1 and 3 for the two
  // characteristics, then 1, 3, 1, 3, 1 for the values.
  std::vector<Bytes> payloads;
  for (const LoggedFrame& r : requests) payloads.push_back(r.Payload());
  EXPECT_EQ(payloads, (std::vector<Bytes>{{1}, {3}, {1}, {3}, {1}, {3}, {1}}));
}

// No value is fixed through a control line here, so the rows are held to a range, not to exact
// numbers. Naming no parameter polls all three: nine values make three full rounds.
TEST_F(CliTest, PollShowsLiveValuesWithinEachFullScale) {
  StartSim();
  const auto state = State();
  const std::vector<PollRow> rows = TextRows(Lines(CliOk({"poll", "--count", "9", "--pause", "0"})));

  EXPECT_EQ(Params(rows), (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(Units(rows), (std::vector<std::string>{"В", "А", "Hz", "В", "А", "Hz", "В", "А", "Hz"}));
  for (const PollRow& r : rows) {
    // The state's keys are numbered by parameter, so a row of parameter 2 is measured against
    // "scale2".
    const double scale = std::stod(state.at("scale" + std::to_string(r.param)));
    EXPECT_GE(r.value, 0.0) << r.value_text;
    EXPECT_LE(r.value, scale) << r.value_text;
  }
}

// Judges the pause by the time stamps in the rows, not by the run's length, so the start of the
// process does not count.
TEST_F(CliTest, PollKeepsThePauseAfterEachValue) {
  StartSim();
  constexpr qint64 kPauseMs = 250;
  const std::vector<PollRow> rows =
      TextRows(Lines(CliOk({"poll", "2", "--count", "4", "--pause", QString::number(kPauseMs)})));
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Four rows give three gaps. Each spans the pause and one exchange, so it may be longer than
    // 250 ms but not shorter, apart from rounding.
    const qint64 apart = rows[i - 1].time.msecsTo(rows[i].time);
    // The times are cut to the millisecond, hence the one off.
    EXPECT_GE(apart, kPauseMs - 1) << rows[i - 1].time_text << " " << rows[i].time_text;
    // The two spare seconds leave room for the exchange and a slow machine, while a pause kept
    // several times over would mostly show.
    EXPECT_LT(apart, kPauseMs + 2000) << rows[i - 1].time_text << " " << rows[i].time_text;
  }
}

struct CsvCase {
  const char* name;
  const char* target;  // --csv's value; "-" for standard output
};

class PollCsv : public CliTest, public ::testing::WithParamInterface<CsvCase> {};

// One body serves both targets: the same CSV is expected whether it comes from the file or from
// standard output.
TEST_P(PollCsv, HasTheHeaderAndOneRowAValue) {
  StartSim();
  const bool to_stdout = std::string(GetParam().target) == "-";
  // "-" has to reach the program as it is; passed through WorkFile it would become a path in the
  // working folder.
  const QString target = to_stdout ? QStringLiteral("-") : WorkFile(GetParam().target);
  const std::string out = CliOk({"poll", "1", "2", "--count", "4", "--pause", "0", "--csv", target});
  const std::string csv = to_stdout ? out : ReadText(target);
  // With a file as the target, the rows must not show up on standard output as well.
  if (!to_stdout) {
    EXPECT_EQ(out, "");
  }

  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv.back(), '\n');
  std::vector<std::string> lines = Lines(csv);
  // The header and four rows. This stops the test on failure because lines[0] is read and erased
  // next.
  ASSERT_EQ(lines.size(), 5u) << csv;
  EXPECT_EQ(lines[0], kCsvHeader);
  lines.erase(lines.begin());
  const std::vector<PollRow> rows = CsvRows(lines);
  EXPECT_EQ(Params(rows), (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(Units(rows), (std::vector<std::string>{"В", "А", "В", "А"}));
}

INSTANTIATE_TEST_SUITE_P(Targets, PollCsv,
                         ::testing::Values(CsvCase{"File", "log.csv"}, CsvCase{"StandardOutput", "-"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ZoneCase {
  const char* name;
  const char* tz;      // POSIX TZ: the sign is west of Greenwich
  const char* offset;  // as ISO 8601 writes it
};

class PollTimes : public CliTest, public ::testing::WithParamInterface<ZoneCase> {};

// The zone is set in the child's environment alone, on top of the system's own variables, so the
// test process keeps its zone.
TEST_P(PollTimes, AreLocalWithTheOffsetFromUtc) {
  StartSim();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TZ", GetParam().tz);
  const QStringList args = OnLine({"poll", "1", "--count", "1"});
  const CliResult run = RunCli(args, dir_.path(), 30000, env);
  ASSERT_EQ(run.code, 0) << Describe(args, run);
  const std::vector<PollRow> rows = TextRows(Lines(run.out));
  ASSERT_EQ(rows.size(), 1u);
  const std::string& time = rows[0].time_text;
  // The offset is the last six characters of the time, a sign and HH:MM.
  EXPECT_EQ(time.substr(time.size() - 6), GetParam().offset) << time;
  // Compares instants, not clock faces, so the local time and its offset must agree. Local time at
  // +05:30 written with -05:30 would pass for a moment eleven hours away, far beyond the 60
  // seconds allowed.
  EXPECT_LT(std::abs(rows[0].time.secsTo(QDateTime::currentDateTimeUtc())), 60) << time;
}

// The half-hour zones check the minutes of the offset on both sides of UTC. -03:30 is -210
// minutes, where rounding the hours down instead of towards zero would give -04.
INSTANTIATE_TEST_SUITE_P(Zones, PollTimes,
                         ::testing::Values(ZoneCase{"Utc", "UTC0", "+00:00"},
                                           ZoneCase{"EastHalfHour", "XYZ-5:30", "+05:30"},
                                           ZoneCase{"WestHalfHour", "XYZ3:30", "-03:30"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The row limits follow from the times. One second with pauses of 100 ms has room for starts at 0,
// 100 and so on to 1000 ms, eleven at most; three is enough on a slow machine. With a 6000 ms
// pause in a 500 ms poll one value fits, and the 4000 ms limit is below the pause, so waiting it
// out would fail.
struct DurationCase {
  const char* name;
  double seconds;
  int pause_ms;
  qint64 less_than_ms;  // the whole run, start of the process included
  std::size_t min_rows;
  std::size_t max_rows;
};

class PollDurations : public CliTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(PollDurations, EndThePollOnTime) {
  const DurationCase& c = GetParam();
  StartSim();
  QElapsedTimer clock;
  // Started before the process is, so the time taken includes the program's start and the reading
  // of the characteristics.
  clock.start();
  const std::vector<PollRow> rows = TextRows(Lines(CliOk(
      {"poll", "1", "--duration", QString::number(c.seconds), "--pause", QString::number(c.pause_ms)})));
  const qint64 took = clock.elapsed();
  const auto duration_ms = static_cast<qint64>(c.seconds * 1000);
  EXPECT_GE(took, duration_ms);
  EXPECT_LT(took, c.less_than_ms);
  // Stops here when rows are too few, since front() and back() below need at least one.
  ASSERT_GE(rows.size(), c.min_rows);
  EXPECT_LE(rows.size(), c.max_rows);
  // No exchange starts after the duration; the last may take up to its time-out.
  EXPECT_LE(rows.front().time.msecsTo(rows.back().time), duration_ms + 1000);
}

// A pause longer than what is left of the duration is cut short: the poll ends on time,
// not a whole pause later.
INSTANTIATE_TEST_SUITE_P(Runs, PollDurations,
                         ::testing::Values(DurationCase{"ShortPauses", 1.0, 100, 8000, 3, 11},
                                           DurationCase{"PauseLongerThanTheDuration", 0.5, 6000, 4000, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
