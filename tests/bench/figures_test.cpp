// The benchmark's arithmetic: percentiles, the simulator's stamp lines, cycles and
// overheads, the pacing check's matching of stamps to exchanges, the probe's line.
#include "bench/figures.h"

#include <gtest/gtest.h>

#include "bench/stats.h"

using namespace orlenta::bench;

namespace {

// Checks the benchmark's arithmetic on small inputs that can be worked out by hand. Text lines
// from the simulator, the client and the probe are parsed into records, and from these come cycle
// times, overheads and pacing errors, which the summary functions reduce to a few figures. Times
// are whole nanoseconds in the text and floating point once computed, so derived values are
// compared with a tolerance where they may not be exact.
TEST(Summarize, NearestRankAndTheMedianOfAnEvenCount) {
  std::vector<double> values;
  for (int v = 20; v >= 1; --v) values.push_back(v);  // 1..20, given in reverse
  const TSummary s = Summarize(values);
  EXPECT_EQ(s.Count, 20u);
  EXPECT_EQ(s.Min, 1);
  // With an even count the median is the mean of the two middle values, here 10 and 11.
  EXPECT_EQ(s.Median, 10.5);
  EXPECT_EQ(s.P95, 19);  // the 19th of 20 values: 95 % at or below it
  EXPECT_EQ(s.Max, 20);
}

TEST(Summarize, OneValueIsEveryFigureAndNoneGivesZeros) {
  const TSummary one = Summarize({7.5});
  EXPECT_EQ(one.Min, 7.5);
  EXPECT_EQ(one.Median, 7.5);
  EXPECT_EQ(one.P95, 7.5);
  EXPECT_EQ(one.Max, 7.5);
  // An empty set gives zeros and no error, so the count has to be looked at to tell it from real
  // zeros.
  const TSummary none = Summarize({});
  EXPECT_EQ(none.Count, 0u);
  EXPECT_EQ(none.P95, 0);
}

TEST(NearestRank, SmallSetsTakeTheLargestValueForP95) {
  // The rank is rounded up: 95 % of 3 is 2.85, which gives the 3rd value; 50 % is 1.5 and gives
  // the 2nd; 1 % is 0.03 and gives the 1st.
  EXPECT_EQ(NearestRank({1, 2, 3}, 95), 3);
  EXPECT_EQ(NearestRank({1, 2, 3}, 50), 2);
  EXPECT_EQ(NearestRank({1, 2, 3}, 1), 1);
}

struct StampCase {
  const char* line;
  bool parses;
};

class StampLines : public ::testing::TestWithParam<StampCase> {};

// Checks acceptance alone; the next test looks at the parsed fields.
TEST_P(StampLines, WholeLinesOnly) { EXPECT_EQ(ParseStamp(GetParam().line).has_value(), GetParam().parses); }

INSTANTIATE_TEST_SUITE_P(Cases, StampLines,
                         ::testing::Values(StampCase{"RX 100 0000400124E1", true}, StampCase{"TX 200 190 01", true},
                                           StampCase{"TX 200 01", false},         // no due time
                                           StampCase{"RX 100 00004", false},      // half a byte
                                           StampCase{"RX 100", false},            // cut short
                                           StampCase{"RX 1x0 0000", false},       // not a number
                                           StampCase{"RX 100 0000 0000", false},  // two frames
                                           StampCase{"-- 100 note", false}, StampCase{"", false}));

TEST(Stamps, FieldsAndOnlyWholeLinesOfAText) {
  // The last line has no line break, so it is dropped even though it would parse as it stands.
  const std::vector<TStamp> stamps = ParseStamps("RX 100 0000400124E1\nTX 250 240 0A0B\nRX 300 00");
  ASSERT_EQ(stamps.size(), 2u);  // the last line is still being written
  EXPECT_TRUE(stamps[0].Request);
  EXPECT_EQ(stamps[0].AtNs, 100);
  EXPECT_EQ(stamps[0].Bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x40, 0x01, 0x24, 0xE1}));
  EXPECT_FALSE(stamps[1].Request);
  EXPECT_EQ(stamps[1].AtNs, 250);
  // In a TX line the time of writing comes first and the time it was due second.
  EXPECT_EQ(stamps[1].DueNs, 240);
  EXPECT_EQ(stamps[1].Bytes, (std::vector<std::uint8_t>{0x0A, 0x0B}));
}

TEST(Stamps, OnlyValueRequestsCount) {
  const std::vector<TStamp> stamps = ParseStamps(
      "RX 10 000041010000\n"  // ReadParamInfo 1
      "RX 20 000040010000\n"  // ReadValue 1
      "TX 25 24 00\n"
      "RX 30 00004A0000\n"  // ReadAddress
      "RX 40 000040020000\n");
  // Requests are told apart by their third byte: 0x40 is kept, 0x41 and 0x4A are passed over, and
  // so is the TX line.
  EXPECT_EQ(ValueRequestTimes(stamps), (std::vector<std::int64_t>{20, 40}));
}

TEST(Cycles, SkipTheFirstRequestsAndStopAtTheCount) {
  const std::vector<std::int64_t> times{0, 100, 250, 450, 700, 1000};
  // Skipping one request starts at 100: 250 - 100 = 150, 450 - 250 = 200 and 700 - 450 = 250, then
  // the count of 3 is reached.
  EXPECT_EQ(CyclesNs(times, 1, 3), (std::vector<double>{150, 200, 250}));
  // Starting at 450 leaves only two gaps, so fewer cycles than asked for come back.
  EXPECT_EQ(CyclesNs(times, 3, 10), (std::vector<double>{250, 300}));
  // Skipping all six requests gives an empty list.
  EXPECT_TRUE(CyclesNs(times, 6, 10).empty());
}

TEST(WireModel, TenBitsACharacter) {
  // The second number is the device's delay in nanoseconds, 2 ms here.
  const TWireModel wire{9600, 2'000'000};
  EXPECT_NEAR(wire.CharNs(), 1'041'666.67, 0.01);
  EXPECT_NEAR(wire.RequestNs(), 6'250'000, 0.01);    // ReadValue: 6 bytes
  EXPECT_NEAR(wire.ReplyNs(), 10'416'666.67, 0.01);  // its reply: 10
  // Request, delay and reply together: 6.25 + 2 + 10.4167 ms.
  EXPECT_NEAR(wire.BusyNs(), 18'666'666.67, 0.01);
  // Request, delay and one character, since a byte counts as due when it is complete: 6.25 + 2 +
  // 1.0417 ms.
  EXPECT_NEAR(wire.FirstByteDueNs(), 9'291'666.67, 0.01);
}

TEST(Overheads, WhatACycleHasBeyondPauseAndWire) {
  const TWireModel wire{115200, 2'000'000};
  // The cycles are built from the model itself plus the pause of 10 ms, so what remains has to be
  // the added 500 ns and 0.
  const std::vector<double> over = OverheadsNs({wire.BusyNs() + 10e6 + 500, wire.BusyNs() + 10e6}, 10e6, wire);
  ASSERT_EQ(over.size(), 2u);
  EXPECT_NEAR(over[0], 500, 1e-6);
  EXPECT_NEAR(over[1], 0, 1e-6);
}

TEST(ClientLines, PaceAndTimeoutLinesAmongOthers) {
  const std::string text = "pace 1000 2000 2100\nexchanges 5\ntimeout 10 1000000010\ntimeout 5\npace\n";
  const std::vector<TPacedExchange> paced = ParsePaceLines(text);
  // The bare "pace" line has no times and is passed over; "timeout 5" lacks its end and is dropped
  // in the same way.
  ASSERT_EQ(paced.size(), 1u);
  EXPECT_EQ(paced[0].SentNs, 1000);
  EXPECT_EQ(paced[0].ArrivalsNs, (std::vector<std::int64_t>{2000, 2100}));
  // The figure is the difference of the two times, 1000000010 - 10.
  EXPECT_EQ(ParseTimeoutLines(text), (std::vector<double>{1e9}));
}

// One exchange at 115200 Bd (a character is 86 806 ns): the request written at 0,
// read by the simulator 50 µs later; its bytes due from there on, the third one
// written late, together with the fourth.
TEST(Pace, StampsAndArrivalsMatchedAgainstTheModel) {
  const TWireModel wire{115200, 2'000'000};
  const double c = wire.CharNs();
  // Cuts to whole nanoseconds as in the stamp lines, which is why the checks below allow an error
  // of 1.
  const auto at = [&](double ns) { return static_cast<std::int64_t>(ns); };
  const std::int64_t rx = 50'000;
  const double first_due = rx + wire.FirstByteDueNs();
  std::string stamps = "RX " + std::to_string(rx) + " 000040010000\n";
  stamps += "TX " + std::to_string(at(first_due + 10'000)) + " " + std::to_string(at(first_due)) + " 01\n";
  stamps += "TX " + std::to_string(at(first_due + c + 10'000)) + " " + std::to_string(at(first_due + c)) + " 02\n";
  stamps +=
      "TX " + std::to_string(at(first_due + 3 * c + 10'000)) + " " + std::to_string(at(first_due + 2 * c)) + " 0304\n";
  const std::int64_t transit = 20'000;
  // One arrival for each byte: the third and fourth share a time because they were written
  // together.
  TPacedExchange x{0,
                   {at(first_due + 10'000) + transit, at(first_due + c + 10'000) + transit,
                    at(first_due + 3 * c + 10'000) + transit, at(first_due + 3 * c + 10'000) + transit}};
  const TPaceFigures f = PaceFigures({x}, ParseStamps(stamps), wire);

  ASSERT_EQ(f.TurnaroundError.size(), 1u);
  // Measured from the client's side, so all three delays add up: 50 µs until the request is read,
  // 10 µs of late writing and 20 µs on the way back, 80 µs in all.
  EXPECT_NEAR(f.TurnaroundError[0], 50'000 + 10'000 + transit, 1);
  // Counted from the moment the simulator read the request, so only its own 10 µs remain.
  EXPECT_NEAR(f.SimTurnaroundError[0], 10'000, 1);
  EXPECT_EQ(f.RequestTransit, (std::vector<double>{50'000}));
  ASSERT_EQ(f.SimLateness.size(), 3u);
  // The third write was due after two characters but went out after three, plus the usual 10 µs.
  EXPECT_NEAR(f.SimLateness[2], c + 10'000, 1);
  EXPECT_EQ(f.ReplyTransit, (std::vector<double>{transit, transit, transit}));
  // Four bytes have three gaps, each compared with one character's time without regard to sign:
  // gaps of 1, 2 and 0 characters give errors of 0, 1 and 1.
  ASSERT_EQ(f.SpacingError.size(), 3u);
  EXPECT_NEAR(f.SpacingError[0], 0, 1);
  EXPECT_NEAR(f.SpacingError[1], c, 1);  // two characters' time, then none
  EXPECT_NEAR(f.SpacingError[2], c, 1);
}

TEST(Pace, AnExchangeWhoseBytesDoNotAllShowIsLeftOut) {
  const TWireModel wire{9600, 2'000'000};
  const std::vector<TStamp> stamps = ParseStamps("RX 0 000040010000\nTX 100 90 0102\n");
  // The stamps show two bytes sent but the client saw one, so the exchange adds nothing to the
  // figures instead of being measured in part.
  const TPaceFigures f = PaceFigures({{0, {150}}}, stamps, wire);
  EXPECT_TRUE(f.TurnaroundError.empty());
  EXPECT_TRUE(f.SimLateness.empty());
}

TEST(Probe, TheLineAndCpuPerRequest) {
  const auto p = ParseProbeLine("probe 10 110 1000000 6000000 3000 3100 5 9\n");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->Requests(), 100);
  // The CPU time used, 6000000 - 1000000, spread over the 100 requests between the two counts.
  EXPECT_EQ(p->CpuNsPerRequest(), 50'000);
  EXPECT_EQ(p->RssKibEnd, 3100);
  EXPECT_FALSE(ParseProbeLine("probe 10 110 1000000\n").has_value());
  // The two request counts are equal, so there is nothing to divide by and the result is 0.
  EXPECT_EQ((TProbe{10, 10, 0, 5, 0, 0, 0, 0}).CpuNsPerRequest(), 0);
}

}  // namespace
