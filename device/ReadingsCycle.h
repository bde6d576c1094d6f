#pragma once
// The readings cycle of one meter: the characteristics of each chosen parameter once,
// then their values in turn with a pause after each, read anew for every value, until
// something stops it. The cycle sends through the sender it is given and is handed each
// reply by ParamInfoReply and ValueReply, so that the window's routes and a request
// queue's completions drive the very same steps. No widgets.

#include <array>
#include <cstdint>
#include <functional>

#include "link/FineTimer.h"
#include "link/ReplyDispatch.h"
#include "protocol/typeCMD.h"

namespace orlenta {

struct TParamInfo {
  std::uint8_t Dp = 0;
  std::uint8_t Unit = 0;
};

class TReadingsCycle {
 public:
  // Sends ReadParamInfo or ReadValue of a parameter; may throw (a port that will not
  // open), and the cycle stops then.
  using SendFn = std::function<void(TCmd command, std::uint8_t param)>;
  // The pause after a value, in ms, read for every value; throws for one that is no
  // pause (not a number, negative).
  using PauseFn = std::function<std::int32_t()>;
  using InfoFn = std::function<void(std::uint8_t param, const TParamInfo& info)>;
  using ValueFn = std::function<void(std::uint8_t param, std::uint8_t dp, std::uint8_t unit, double value)>;

  // The timer times the pause and is the cycle's to start and stop; its timeout is to
  // call PauseOver.
  TReadingsCycle(SendFn send, PauseFn pause, TFineTimer& pause_timer, InfoFn info_taken, ValueFn value_taken);

  // Starts with the characteristics of the first parameter switched on (numbered from 1).
  void Start(const std::array<bool, 4>& on);
  // Moves CurParam to the next parameter switched on; true when it went round.
  bool NextParam();
  void ParamInfoReply(TReplyBytes reply);
  void ValueReply(TReplyBytes reply);
  // The pause after a value has run out: the next value, unless the cycle stopped.
  void PauseOver();
  // Traffic stopped, a reply missing or damaged: the cycle stands still.
  void Stop() { Mode = kModeIdle; }

  std::uint8_t Mode = kModeIdle;
  std::array<bool, 4> ParamOn{};  // numbered from 1
  std::uint8_t CurParam = 0;
  std::array<TParamInfo, 4> ParamInfos{};  // numbered from 1

 private:
  void Request(TCmd command);

  SendFn send_;
  PauseFn pause_;
  TFineTimer& pause_timer_;
  InfoFn info_taken_;
  ValueFn value_taken_;
};

}  // namespace orlenta
