#include "overview/LinePoll.h"

namespace orlenta {
namespace {

std::vector<TLineMeter> MetersOf(const std::vector<std::uint16_t>& addresses) {
  std::vector<TLineMeter> meters;
  meters.reserve(addresses.size());
  // No parameters named: each meter is polled on 1 to the number it reports, at most 3.
  for (std::uint16_t address : addresses) meters.push_back({address, {}});
  return meters;
}

std::chrono::milliseconds TimeoutOf(TDeviceLink& link) { return link.Timer_Out.intervalAsDuration(); }

}  // namespace

TLineCycle::TOptions TLinePoll::Options(std::chrono::milliseconds timeout) {
  TLineCycle::TOptions options;
  options.Timeout = timeout;
  return options;
}

// The claim is made first: the link's reply time-out is read before the queue and the
// cycle come, and given back after they are gone.
TLinePoll::TLinePoll(TDeviceLink& link, const std::vector<std::uint16_t>& addresses, std::chrono::milliseconds pause)
    : claim_(link),
      queue_(link),
      cycle_(queue_, MetersOf(addresses), Options(TimeoutOf(link)), [pause] { return pause; }) {}

TLinePoll::~TLinePoll() { cycle_.Stop(); }

}  // namespace orlenta
