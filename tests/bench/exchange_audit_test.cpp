// The fault soak's checks on the link's tap: how an exchange's end is named, requests
// whose exchange never ends, and the readings cycle's order across restarts.
#include "bench/exchange_audit.h"

#include <gtest/gtest.h>

#include "protocol/typeCMD.h"

using namespace orlenta;
using namespace orlenta::bench;

namespace {

// Feeds made-up exchange ends and request sequences to the audit and checks what it counts. End
// builds one record in which a case states just the outcome, the bytes and whether a request was
// behind it. Such records are named by KindOf or matched against open requests by the pairing,
// while the cycle check takes a list of ticked parameters and follows the requests in turn. No
// link or device is involved.
TExchangeEnd End(TOutcome outcome, TBytes reply = {}, TBytes extra = {}, bool requested = true) {
  return {std::move(reply), std::move(extra), outcome, ReadValue, 1, 0, -1, {}, requested};
}

TEST(KindOf, TellsExtraBytesAndIncompleteRepliesApart) {
  // The outcome alone does not decide the kind. Extra bytes change an accepted reply to ExtraBytes
  // but leave a wrong checksum as it is, and NoAnswer becomes Incomplete once at least one byte
  // has come.
  const struct {
    TExchangeEnd End;
    TEndKind Kind;
  } cases[] = {
      {End(TOutcome::Accepted, {1, 2}), TEndKind::Accepted},
      {End(TOutcome::Accepted, {1, 2}, {9}), TEndKind::ExtraBytes},
      {End(TOutcome::ChecksumWrong, {1, 2}, {9}), TEndKind::Checksum},
      {End(TOutcome::NoAnswer), TEndKind::NoAnswer},
      {End(TOutcome::NoAnswer, {1}), TEndKind::Incomplete},
      {End(TOutcome::PortError), TEndKind::PortError},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOf(c.End), c.Kind) << KindName(c.Kind);
}

TEST(ExchangePairing, ARequestWithoutAnEndBeforeTheNextOrTheFinishHasNoOutcome) {
  TExchangePairing p;
  p.Request();
  p.End(End(TOutcome::Accepted, {1}));
  p.Request();  // never ends: the next request comes first
  p.Request();
  p.End(End(TOutcome::NoAnswer));
  p.End(End(TOutcome::Accepted, {1}, {}, false));  // a late reply, told as unrequested
  p.End(End(TOutcome::Accepted, {1}));             // requested, but nothing was open
  p.Request();                                     // still open at the finish
  p.Finish();
  // The first and third requests end; the second is overtaken by the third and the fourth is still
  // open at Finish, which gives 2 ended and 2 without outcome.
  EXPECT_EQ(p.Requests(), 4);
  EXPECT_EQ(p.Ended(), 2);
  EXPECT_EQ(p.WithoutOutcome(), 2);
  EXPECT_EQ(p.Unrequested(), 1);
  EXPECT_EQ(p.Unmatched(), 1);
  // Three ends carry the accepted outcome, but the unrequested and the unmatched one stay out of
  // the counts by kind.
  EXPECT_EQ(p.Count(TEndKind::Accepted), 1);
  EXPECT_EQ(p.Count(TEndKind::NoAnswer), 1);
}

struct TOrderCase {
  const char* Name;
  std::vector<std::uint8_t> Ticked;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> Requests;  // command row, parameter
  // Requests out of turn; a request for the first ticked parameter's characteristics starts a new
  // run and is no break, even in the middle of a cycle.
  long Breaks;
  long Runs;
};

constexpr std::uint8_t I = ReadParamInfo, V = ReadValue;

class CycleOrder : public testing::TestWithParam<TOrderCase> {};

TEST_P(CycleOrder, CountsTheRequestsOutOfTurn) {
  const TOrderCase& c = GetParam();
  TCycleOrder order(c.Ticked);
  for (const auto& [cmd, param] : c.Requests) order.Request(cmd, param);
  EXPECT_EQ(order.Breaks(), c.Breaks) << c.Name;
  EXPECT_EQ(order.Runs(), c.Runs) << c.Name;
  // Each break leaves exactly one note.
  EXPECT_EQ(static_cast<long>(order.BreakNotes().size()), c.Breaks) << c.Name;
}

// In a run the characteristics of the ticked parameters come once, then their values go round. In
// the restart case {I, 1} comes three times, giving 3 runs and no break. A slip counts once: after
// V1, V1 the following V2 is in turn again, so that case has 1 break.
INSTANTIATE_TEST_SUITE_P(
    Cases, CycleOrder,
    testing::Values(
        TOrderCase{
            "round and round", {1, 2, 3}, {{I, 1}, {I, 2}, {I, 3}, {V, 1}, {V, 2}, {V, 3}, {V, 1}, {V, 2}}, 0, 1},
        TOrderCase{"a restart anywhere begins again",
                   {1, 2, 3},
                   {{I, 1}, {I, 2}, {I, 3}, {V, 1}, {V, 2}, {I, 1}, {I, 2}, {I, 1}, {I, 2}, {I, 3}, {V, 1}},
                   0,
                   3},
        TOrderCase{"a parameter asked twice", {1, 2, 3}, {{I, 1}, {I, 2}, {I, 3}, {V, 1}, {V, 1}, {V, 2}}, 1, 1},
        TOrderCase{"a parameter skipped", {1, 2, 3}, {{I, 1}, {I, 2}, {I, 3}, {V, 1}, {V, 3}}, 1, 1},
        TOrderCase{"a value before the characteristics", {1, 2, 3}, {{I, 1}, {V, 1}, {V, 2}}, 1, 1},
        TOrderCase{"anything before the first run", {1, 2, 3}, {{V, 2}, {I, 1}}, 1, 1},
        TOrderCase{"another command", {1, 2, 3}, {{I, 1}, {ReadSerial, 0}}, 1, 1},
        TOrderCase{"only the ticked ones", {1, 3}, {{I, 1}, {I, 3}, {V, 1}, {V, 3}, {V, 1}, {I, 1}}, 0, 2},
        TOrderCase{"an unticked one", {1, 3}, {{I, 1}, {I, 3}, {V, 1}, {V, 2}}, 1, 1}));

}  // namespace
