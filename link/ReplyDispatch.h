#pragma once
// The check and routing of a complete reply: its CRC is the one check, and the request
// set up last, with the phase of the readings cycle, chooses the one step it goes to.

#include <cstdint>
#include <functional>
#include <span>

#include "link/Outcome.h"
#include "protocol/typeCMD.h"

namespace orlenta {

// A whole reply frame as it came, CRC included.
using TReplyBytes = std::span<const std::uint8_t>;
// A reply step: the reply it reads is handed to it.
using TReplyStep = std::function<void(TReplyBytes reply)>;

// Where the replies of each request go. An empty step is not wired yet.
struct TReplyRoutes {
  std::function<std::uint8_t()> Mode;  // the phase of the readings cycle
  TReplyStep AddressReply;
  TReplyStep BrightnessReply;
  TReplyStep ParamInfoPageReply;
  TReplyStep InfoTextReply;
  TReplyStep SerialReply;
  TReplyStep MinSetpointReply;
  TReplyStep MaxSetpointReply;
  TReplyStep OutputLevelReply;
  TReplyStep ValueReply;
  TReplyStep ParamInfoReply;
  // A reply did not come, or came damaged: the exchange is over before its box shows.
  std::function<void()> ExchangeFailed;
};

// Phases of the readings cycle that the routing tells apart. A stopped cycle is back
// at idle, so that neither a late reply of its own nor a characteristics read of the
// "Параметры" page is taken for it.
inline constexpr std::uint8_t kModeIdle = 0;
inline constexpr std::uint8_t kModeReadingInfo = 10;
inline constexpr std::uint8_t kModePolling = 11;

// Told the outcome of a reply once it is judged, before any step runs: a step may send
// the next request, and whoever watches the line hears of this reply first.
using TJudged = std::function<void(TOutcome)>;

// Checks a reply of the query's length by its CRC; a correct one runs at most one reply
// step, which is handed the reply. Returns Accepted or ChecksumWrong; showing a fault is
// the front end's business.
TOutcome HandleReply(const TQuery& query, TReplyBytes reply, const TReplyRoutes& routes, const TJudged& judged = {});

// Too few bytes when the time-out ran out.
TOutcome NoAnswer();

}  // namespace orlenta
