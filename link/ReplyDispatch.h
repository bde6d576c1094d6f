#pragma once
// The check and routing of a complete reply: its CRC is the one check, and the request
// set up last, with the phase of the readings cycle, chooses the one step it goes to.

#include <cstdint>
#include <functional>

#include "link/Outcome.h"
#include "link/typeCMD.h"

namespace orlenta {

// Where the replies of each request go. An empty step is not wired yet.
struct TReplyRoutes {
  std::function<std::uint8_t()> Mode;  // the phase of the readings cycle
  std::function<void()> AddressReply;
  std::function<void()> BrightnessReply;
  std::function<void()> ParamInfoPageReply;
  std::function<void()> InfoTextReply;
  std::function<void()> SerialReply;
  std::function<void()> MinSetpointReply;
  std::function<void()> MaxSetpointReply;
  std::function<void()> OutputLevelReply;
  std::function<void()> ValueReply;
  std::function<void()> ParamInfoReply;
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

// Checks the reply in RxFrame by its CRC; a correct one runs at most one reply step.
// Returns Accepted or ChecksumWrong; showing a fault is the front end's business.
TOutcome HandleReply(const TQuery& query, const TReplyRoutes& routes, const TJudged& judged = {});

// Too few bytes when the time-out ran out.
TOutcome NoAnswer();

}  // namespace orlenta
