#include "sim/line_switch.h"

#include <chrono>
#include <system_error>

namespace orlenta::sim {

std::string UnplugSpan(std::optional<Duration> back_after) {
  if (!back_after) return " until replug";
  return " for " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*back_after).count()) + " ms";
}

std::string LineSwitch::Unplug(std::optional<Duration> back_after, TimePoint now) {
  if (!Plugged()) return "error the line is unplugged already";
  line_.Close();
  ++generation_;
  sim_.LineLost();
  replug_at_.reset();
  if (back_after) replug_at_ = now + *back_after;
  const std::string when = UnplugSpan(back_after);
  sim_.Log().Note(now, "line unplugged" + when);
  return "ok hangup" + when;
}

std::string LineSwitch::Replug(TimePoint now) {
  if (Plugged()) return "error the line is plugged in";
  replug_at_.reset();
  try {
    line_.Open();
    ++generation_;
  } catch (const std::system_error& e) {
    sim_.Log().Note(now, std::string("replug failed: ") + e.what());
    return std::string("error replug failed: ") + e.what();
  }
  sim_.Log().Note(now, "line plugged in: " + line_.Describe());
  return "ok replug " + line_.Describe();
}

void LineSwitch::Tick(TimePoint now) {
  if (replug_at_ && now >= *replug_at_) Replug(now);
}

}  // namespace orlenta::sim
