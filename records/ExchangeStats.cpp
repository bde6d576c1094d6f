/*
 * Counts how exchanges end and how long replies take. ExchangeEnded sorts each requested exchange
 * by outcome and files its response time in a histogram of fixed size, from which Responses later
 * reads the quantiles. timed_ counts the times filed, and while it is 0 min_us_ and max_us_ hold
 * no real time.
 */
#include "records/ExchangeStats.h"

#include <algorithm>
#include <cmath>

namespace orlenta {
namespace {

constexpr std::int64_t kStepUs = 10;
constexpr std::size_t kSteps = 1'000'000;  // 10 s

}  // namespace

TExchangeStats::TExchangeStats() : histogram_(kSteps, 0) {}

void TExchangeStats::RequestWritten(const TRequestWritten&) { ++requests_; }

void TExchangeStats::ExchangeEnded(const TExchangeEnd& e) {
  if (!e.Requested) return;  // stray bytes answer no request
  switch (e.Outcome) {
    case TOutcome::Accepted:
      ++accepted_;
      break;
    case TOutcome::ChecksumWrong:
      ++checksum_errors_;
      break;
    case TOutcome::NoAnswer:
      // An exchange that ended with some bytes received counts as incomplete, not as no answer.
      ++(e.Reply.empty() ? no_answer_ : incomplete_);
      break;
    case TOutcome::PortError:
    case TOutcome::Cancelled:
    case TOutcome::QueueFull:
      break;
  }
  if (e.ResponseUs < 0) return;
  min_us_ = timed_ ? std::min(min_us_, e.ResponseUs) : e.ResponseUs;
  max_us_ = timed_ ? std::max(max_us_, e.ResponseUs) : e.ResponseUs;
  ++timed_;
  // 4237 µs goes to step 423; 10 s and more is held to step 999,999, to stay inside the vector.
  ++histogram_[std::min<std::size_t>(static_cast<std::size_t>(e.ResponseUs / kStepUs), kSteps - 1)];
}

void TExchangeStats::Reset() {
  requests_ = accepted_ = no_answer_ = checksum_errors_ = incomplete_ = timed_ = 0;
  min_us_ = max_us_ = 0;
  std::fill(histogram_.begin(), histogram_.end(), 0);
}

double TExchangeStats::QuantileMs(double share) const {
  // The smallest step by which at least that share of the times has been counted.
  const auto wanted = static_cast<std::uint64_t>(std::ceil(share * static_cast<double>(timed_)));
  std::uint64_t counted = 0;
  for (std::size_t step = 0; step < kSteps; ++step) {
    counted += histogram_[step];
    // A rank of 0 would be met by an empty first step, so at least one time must be counted.
    if (counted >= std::max<std::uint64_t>(wanted, 1)) {
      // Within the extremes: the step's lower edge may lie below the least time.
      const std::int64_t us = std::clamp<std::int64_t>(static_cast<std::int64_t>(step) * kStepUs, min_us_, max_us_);
      return static_cast<double>(us) / 1000.0;
    }
  }
  return static_cast<double>(max_us_) / 1000.0;
}

TResponseSummary TExchangeStats::Responses() const {
  if (timed_ == 0) return {};
  return {static_cast<double>(min_us_) / 1000.0, QuantileMs(0.5), QuantileMs(0.95),
          static_cast<double>(max_us_) / 1000.0};
}

}  // namespace orlenta
