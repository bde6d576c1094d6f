/*
 * Supplies the link's timestamps from the steady clock.
 */
#include "link/Exchange.h"

#include <chrono>

namespace orlenta {

std::int64_t MonotonicMicroseconds() {
  using namespace std::chrono;
  // The cast truncates fractions of a microsecond.
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace orlenta
