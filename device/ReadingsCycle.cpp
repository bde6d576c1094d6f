#include "device/ReadingsCycle.h"

#include <exception>
#include <utility>

#include "protocol/reply.h"

namespace orlenta {

TReadingsCycle::TReadingsCycle(SendFn send, PauseFn pause, TFineTimer& pause_timer, InfoFn info_taken,
                               ValueFn value_taken)
    : send_(std::move(send)),
      pause_(std::move(pause)),
      pause_timer_(pause_timer),
      info_taken_(std::move(info_taken)),
      value_taken_(std::move(value_taken)) {}

void TReadingsCycle::Request(TCmd command) {
  // A request that cannot go out (the port will not open) leaves the cycle stopped.
  try {
    send_(command, CurParam);
  } catch (...) {
    Stop();
    throw;
  }
}

void TReadingsCycle::Start(const std::array<bool, 4>& on) {
  Mode = kModeReadingInfo;
  ParamOn = on;
  CurParam = ParamOn[1] ? 1 : ParamOn[2] ? 2 : 3;
  Request(ReadParamInfo);
}

bool TReadingsCycle::NextParam() {
  do {
    ++CurParam;
  } while (CurParam < 4 && !ParamOn[CurParam]);
  if (CurParam < 4) return false;
  CurParam = 0;
  NextParam();
  return true;
}

void TReadingsCycle::ParamInfoReply(TReplyBytes reply) {
  const TParamInfoReply info = ReplyParamInfo(reply.data());
  ParamInfos[CurParam] = {info.Dp, info.Unit};
  info_taken_(CurParam, ParamInfos[CurParam]);
  if (NextParam()) {
    Mode = kModePolling;
    CurParam = 0;
    NextParam();
    Request(ReadValue);
  } else {
    Request(ReadParamInfo);
  }
}

void TReadingsCycle::ValueReply(TReplyBytes reply) {
  const std::uint8_t param = CurParam;
  const double value = ReplyNumber(reply.data());
  // The line gets its next task before the value is told: the pause starts now, or,
  // with no pause at all, the next request goes out now, so that drawing the value
  // overlaps the line's work instead of holding it up. A pause that is no pause, and a
  // request that cannot go out, still let the value be told before the error stops
  // the cycle.
  std::exception_ptr failed;
  try {
    const std::int32_t pause = pause_();
    pause_timer_.setInterval(pause);
    if (pause == 0)
      PauseOver();
    else
      pause_timer_.start();
  } catch (...) {
    failed = std::current_exception();
  }
  value_taken_(param, ParamInfos[param].Dp, ParamInfos[param].Unit, value);
  if (failed) {
    Stop();
    std::rethrow_exception(failed);
  }
}

void TReadingsCycle::PauseOver() {
  pause_timer_.stop();
  if (Mode != kModePolling) return;
  NextParam();
  Request(ReadValue);
}

}  // namespace orlenta
