/*
 * Reads the standard library's steady and system clocks, and gives every caller the same instance,
 * built at the first call.
 */
#include "link/Clock.h"

namespace orlenta {
namespace {

class TSystemClock final : public TClock {
 public:
  TSteadyTime Now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point WallNow() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

TClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

}  // namespace orlenta
