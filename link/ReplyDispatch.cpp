#include "link/ReplyDispatch.h"

#include "protocol/reply.h"

namespace orlenta {
namespace {

struct TRoute {
  bool (*Matches)(const TQuery& query, std::uint8_t mode);
  TReplyStep TReplyRoutes::*Step;
};

// Tried in this order; the conditions name different commands, and the two for
// ReadParamInfo exclude each other through the phase, so one step runs at most.
const TRoute kRoutes[] = {
    {[](const TQuery& q, std::uint8_t) { return q.CmdNo == ReadAddress; }, &TReplyRoutes::AddressReply},
    {[](const TQuery& q, std::uint8_t) { return q.CmdNo == ReadBrightness; }, &TReplyRoutes::BrightnessReply},
    {[](const TQuery& q, std::uint8_t m) { return q.CmdNo == ReadParamInfo && m != kModeReadingInfo; },
     &TReplyRoutes::ParamInfoPageReply},
    {[](const TQuery& q, std::uint8_t) { return q.CmdNo == ReadInfoText; }, &TReplyRoutes::InfoTextReply},
    {[](const TQuery& q, std::uint8_t) { return q.CmdNo == ReadSerial; }, &TReplyRoutes::SerialReply},
    {[](const TQuery& q, std::uint8_t) { return q.CmdNo == ReadMinSetpoint; }, &TReplyRoutes::MinSetpointReply},
    {[](const TQuery& q, std::uint8_t) { return q.CmdNo == ReadMaxSetpoint; }, &TReplyRoutes::MaxSetpointReply},
    {[](const TQuery& q, std::uint8_t) { return q.CmdNo == ReadOutputLevel; }, &TReplyRoutes::OutputLevelReply},
    {[](const TQuery& q, std::uint8_t m) { return m == kModePolling && q.CmdNo == ReadValue; },
     &TReplyRoutes::ValueReply},
    {[](const TQuery& q, std::uint8_t m) { return m == kModeReadingInfo && q.Code == kCommands[ReadParamInfo].Code; },
     &TReplyRoutes::ParamInfoReply},
};

}  // namespace

TOutcome HandleReply(const TQuery& query, TReplyBytes reply, const TReplyRoutes& routes, const TJudged& judged) {
  const bool whole = reply.size() == query.AnsLen;
  const TOutcome outcome =
      whole && ReplyCrcOk(reply.data(), query.AnsLen) ? TOutcome::Accepted : TOutcome::ChecksumWrong;
  if (judged) judged(outcome);
  if (outcome != TOutcome::Accepted) return outcome;
  const std::uint8_t mode = routes.Mode ? routes.Mode() : kModeIdle;
  for (const TRoute& route : kRoutes) {
    if (!route.Matches(query, mode)) continue;
    if (const auto& step = routes.*route.Step) step(reply);
    break;
  }
  return outcome;
}

TOutcome NoAnswer() { return TOutcome::NoAnswer; }

}  // namespace orlenta
